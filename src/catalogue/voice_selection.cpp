/*
 * Reads the contents of the type and voice list boxes from the catalogue through dotted paths
 * "scene.type", and maps a chosen voice position back to its id. The member names "语言" and "发音"
 * are converted to code page 936 once, in function-local statics.
 */
#include "catalogue/voice_selection.h"

#include "platform/text/cp936_codec.h"

namespace shengxia::catalogue {
namespace {

std::string TypePath(std::string_view scene, std::string_view voice_type) {
  std::string path(scene);
  path += '.';
  path += voice_type;
  return path;
}

}  // namespace

std::vector<std::string> VoiceTypesOf(const json::JsonHandle& catalogue, std::string_view scene) {
  std::vector<std::string> types;
  const std::int32_t count = catalogue.GetCount(scene);
  for (std::int32_t i = 0; i < count; ++i) {
    types.push_back(catalogue.GetByIndex(scene, i).GetName());
  }
  return types;
}

std::vector<VoiceItem> VoicesOf(const json::JsonHandle& catalogue, std::string_view scene,
                                std::string_view voice_type) {
  static const std::string language = platform::Utf8ToCp936("语言");
  const std::string path = TypePath(scene, voice_type);
  std::vector<VoiceItem> voices;
  const std::int32_t count = catalogue.GetCount(path);
  for (std::int32_t i = 0; i < count; ++i) {
    const json::JsonHandle voice = catalogue.GetByIndex(path, i);
    // The item data is the index i, which VoiceIdAt later takes as `position` to reach the same
    // member.
    voices.push_back({voice.GetName() + ":" + voice.GetText(language), i});
  }
  return voices;
}

std::string VoiceIdAt(const json::JsonHandle& catalogue, std::string_view scene,
                      std::string_view voice_type, std::int32_t position) {
  static const std::string voice_id = platform::Utf8ToCp936("发音");
  // Relies on GetByIndex and GetText giving empty results for a missing member, as the header
  // promises.
  return catalogue.GetByIndex(TypePath(scene, voice_type), position).GetText(voice_id);
}

}  // namespace shengxia::catalogue
