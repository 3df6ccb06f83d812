#include "gateway/speech/voice_map.h"

#include <array>
#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/voice_catalogue.h"
#include "catalogue/voice_table.h"
#include "platform/text/ascii_text.h"
#include "platform/text/cp936_codec.h"

namespace shengxia::gateway::speech {
namespace {

enum class Timbre { kFemale, kMale, kChild, kUnknown };

constexpr std::array<std::string_view, 5> kFemaleVariants = {"f1", "f2", "f3", "f4", "f5"};
constexpr std::array<std::string_view, 7> kMaleVariants = {"m1", "m2", "m3", "m4",
                                                           "m5", "m6", "m7"};
// Female variants whose base pitch sits around 200 Hz and above: the closest
// the engine comes to a child's voice.
constexpr std::array<std::string_view, 5> kChildVariants = {"anika", "Alicia", "Andrea", "Annie",
                                                            "belinda"};

// Voice types are UTF-8 here: "标准女声", "英音男声", ...
std::string_view LanguageOfType(std::string_view type) {
  if (type.starts_with("粤语")) return "yue";
  if (type.starts_with("英音")) return "en-gb";
  if (type.starts_with("美音") || type.starts_with("英中双语")) return "en-us";
  // Mandarin, and the dialects the engine has no voice of its own for.
  return "cmn";
}

Timbre TimbreOfType(std::string_view type) {
  if (type == "儿童音" || type.starts_with("萝莉")) return Timbre::kChild;
  if (type.ends_with("男声")) return Timbre::kMale;
  if (type.ends_with("女声")) return Timbre::kFemale;
  return Timbre::kUnknown;
}

std::span<const std::string_view> VariantsOf(Timbre timbre) {
  switch (timbre) {
    case Timbre::kFemale:
      return kFemaleVariants;
    case Timbre::kMale:
      return kMaleVariants;
    case Timbre::kChild:
      return kChildVariants;
    case Timbre::kUnknown:
      break;
  }
  return {};
}

using VoiceMap = std::map<std::string, EspeakVoice, std::less<>>;

// Voices of one type take consecutive variants of their timbre's list, so
// that they differ from each other; each type starts one variant further on
// than the type of the same timbre before it, so that types differ too.
VoiceMap BuildVoiceMap() {
  struct TypeSlot {
    std::size_t first_variant = 0;
    std::size_t voices = 0;
  };
  const std::vector<std::string> fields = catalogue::ParseVoiceTable(catalogue::VoiceTable());
  std::map<std::string, TypeSlot> slots_by_type;
  std::map<Timbre, std::size_t> types_by_timbre;
  VoiceMap voices;
  for (std::size_t record = 0; record + catalogue::kFieldsPerRecord <= fields.size();
       record += catalogue::kFieldsPerRecord) {
    const std::string& voice_id = fields[record + 1];
    const std::string type = platform::Cp936ToUtf8(fields[record + 2]);
    const Timbre timbre = TimbreOfType(type);
    auto [slot, is_new_type] = slots_by_type.try_emplace(type);
    if (is_new_type) slot->second.first_variant = types_by_timbre[timbre]++;

    EspeakVoice voice{.language = std::string(LanguageOfType(type)), .variant = {}};
    const std::span<const std::string_view> variants = VariantsOf(timbre);
    if (!variants.empty()) {
      const std::size_t index = slot->second.first_variant + slot->second.voices;
      voice.variant = std::string(variants[index % variants.size()]);
    }
    ++slot->second.voices;
    voices.emplace(platform::ToLowerAscii(voice_id), std::move(voice));
  }
  return voices;
}

}  // namespace

std::optional<EspeakVoice> EspeakVoiceFor(std::string_view voice_id) {
  static const VoiceMap voices = BuildVoiceMap();
  const auto found = voices.find(platform::ToLowerAscii(voice_id));
  if (found == voices.end()) return std::nullopt;
  return found->second;
}

}  // namespace shengxia::gateway::speech
