#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The built-in voices as a list, for front ends that name a voice in words
// rather than pick it from the cascading lists. Texts are UTF-8.
// Thread-safe.
namespace shengxia::catalogue {

struct VoiceEntry {
  std::string voice_id;      // "Xiaoyun", the spelling the service takes
  std::string display_name;  // "小云"
  std::string scene;
  std::string type;
  std::string language;
};

// The 45 built-in voices in table order.
const std::vector<VoiceEntry>& BuiltInVoices();

// The voice whose id matches `given` in any ASCII letter case, or whose
// display name is `given`; nullopt when none does.
std::optional<VoiceEntry> FindVoice(std::string_view given);

// Up to `count` voice ids closest to `given` (edit distance, letter case
// ignored), closest first; ids too far from it to be a likely slip are
// left out.
std::vector<std::string> CloseVoiceIds(std::string_view given, std::size_t count = 5);

}  // namespace shengxia::catalogue
