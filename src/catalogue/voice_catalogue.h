#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json/json_document.h"

// The voice catalogue: scene -> voice type -> voice (display name) -> record
// with the string members "发音" (voice id), "类型", "场景", "语言".
// Texts are code page 936. Not thread-safe: the window thread owns it.
namespace shengxia::catalogue {

// Splits a voice table into its fields: pieces between CR LF line ends with
// every ASCII space and full-width space (A1 A1) removed, empty pieces
// dropped. Tabs stay.
std::vector<std::string> ParseVoiceTable(std::string_view text);

// Whether the fields form whole records (their count is a multiple of 8,
// 0 included); only then is a catalogue built from them.
bool HasWholeRecords(const std::vector<std::string>& fields);

// Replaces `catalogue` with a new document built from fields 1 to 5 of each
// record of 8: members in the order of first appearance, a repeated
// scene/type/display name replacing the earlier voice in place.
void BuildVoiceCatalogue(json::JsonDocument& catalogue, const std::vector<std::string>& fields);

// The scene names in member order: the items of the scene list.
std::vector<std::string> SceneNames(const json::JsonHandle& catalogue);

}  // namespace shengxia::catalogue
