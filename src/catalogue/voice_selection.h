#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_handle.h"

// What the three cascading list boxes read from the catalogue. Texts are
// code page 936. A scene, type or position the catalogue does not have
// gives an empty result, never an error.
namespace shengxia::catalogue {

// The voice type names of `scene`, in member order.
std::vector<std::string> VoiceTypesOf(const json::JsonHandle& catalogue, std::string_view scene);

// One entry of the voice list: "display name:language", and the voice's
// position among the members of its type (the item data).
struct VoiceItem {
  std::string text;
  std::int32_t position;

  friend bool operator==(const VoiceItem&, const VoiceItem&) = default;
};

std::vector<VoiceItem> VoicesOf(const json::JsonHandle& catalogue, std::string_view scene,
                                std::string_view voice_type);

// The voice id ("发音") of the voice at `position` under scene.type; empty
// when there is none (a negative position included).
std::string VoiceIdAt(const json::JsonHandle& catalogue, std::string_view scene,
                      std::string_view voice_type, std::int32_t position);

}  // namespace shengxia::catalogue
