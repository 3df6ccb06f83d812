/*
 * Turns the built-in voice table text into fields, then into a JSON catalogue grouped by scene and
 * voice type, and lists the catalogue's scene names. ParseVoiceTable comes first, and its fields
 * are built into a catalogue only when HasWholeRecords holds. Member names are converted to code
 * page 936 so that they match the table's bytes.
 */
#include "catalogue/voice_catalogue.h"

#include "catalogue/voice_table.h"
#include "platform/text/cp936_codec.h"

namespace shengxia::catalogue {
namespace {

// Passed to AddMember as the kind of member to create: kArray for scenes and types, kObject for
// voices.
constexpr std::int32_t kArray = 5;
constexpr std::int32_t kObject = 6;

// Removes ASCII spaces and code page 936 full-width spaces (A1 A1). The
// scan steps over double-byte characters whole, so that an A1 trail byte
// of another character never pairs with what follows.
std::string WithoutSpaces(std::string_view piece) {
  std::string result;
  result.reserve(piece.size());
  for (std::size_t i = 0; i < piece.size(); ++i) {
    const auto byte = static_cast<unsigned char>(piece[i]);
    if (byte == ' ') {
      continue;
    }
    // A lead byte of a double-byte character, so the pair is kept or dropped together. A lead byte
    // at the very end has no trail and is copied below as a single byte.
    if (byte >= 0x81 && byte <= 0xFE && i + 1 < piece.size()) {
      const auto trail = static_cast<unsigned char>(piece[i + 1]);
      if (!(byte == 0xA1 && trail == 0xA1)) {
        result += piece.substr(i, 2);
      }
      ++i;
      continue;
    }
    result += piece[i];
  }
  return result;
}

}  // namespace

std::vector<std::string> ParseVoiceTable(std::string_view text) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    // When no CR LF remains, end is npos and end - start wraps to a huge count, which substr
    // clamps to the rest of the text.
    const std::size_t end = text.find("\r\n", start);
    std::string field = WithoutSpaces(text.substr(start, end - start));
    if (!field.empty()) {
      fields.push_back(std::move(field));
    }
    if (end == std::string_view::npos) {
      return fields;
    }
    start = end + 2;
  }
}

bool HasWholeRecords(const std::vector<std::string>& fields) {
  return fields.size() % kFieldsPerRecord == 0;
}

void BuildVoiceCatalogue(json::JsonDocument& catalogue, const std::vector<std::string>& fields) {
  catalogue.Load("{}");
  const std::string voice_id_name = platform::Utf8ToCp936("发音");
  const std::string type_name = platform::Utf8ToCp936("类型");
  const std::string scene_name = platform::Utf8ToCp936("场景");
  const std::string language_name = platform::Utf8ToCp936("语言");

  // The test needs only the five fields a record uses. With the table's 360 fields, the loop runs
  // 45 times.
  for (std::size_t start = 0; start + 4 < fields.size(); start += kFieldsPerRecord) {
    const std::string& display_name = fields[start];
    const std::string& voice_id = fields[start + 1];
    const std::string& voice_type = fields[start + 2];
    const std::string& scene = fields[start + 3];
    const std::string& language = fields[start + 4];
    const std::string type_path = scene + "." + voice_type;

    if (!catalogue.Exists(scene)) {
      catalogue.AddMember({}, scene, kArray);
    }
    if (!catalogue.Exists(type_path)) {
      catalogue.AddMember(scene, voice_type, kArray);
    }
    json::JsonHandle voice = catalogue.AddMember(type_path, display_name, kObject);
    voice.SetText(voice_id_name, voice_id);
    voice.SetText(type_name, voice_type);
    voice.SetText(scene_name, scene);
    voice.SetText(language_name, language);
  }
}

std::vector<std::string> SceneNames(const json::JsonHandle& catalogue) {
  std::vector<std::string> names;
  const std::int32_t count = catalogue.GetCount();
  for (std::int32_t i = 0; i < count; ++i) {
    names.push_back(catalogue.GetByIndex({}, i).GetName());
  }
  return names;
}

}  // namespace shengxia::catalogue
