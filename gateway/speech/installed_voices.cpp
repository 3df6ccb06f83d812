#include "gateway/speech/installed_voices.h"

#include <cstring>
#include <string_view>
#include <utility>

#include <espeak-ng/speak_lib.h>

#include "platform/text/ascii_text.h"

namespace shengxia::gateway::speech {
namespace {

// "gmw/en-US" -> "en-US", "!v/f3" -> "f3".
std::string_view FileNameOf(std::string_view identifier) {
  const std::size_t slash = identifier.rfind('/');
  return slash == std::string_view::npos ? identifier : identifier.substr(slash + 1);
}

}  // namespace

InstalledVoices InstalledVoices::List() {
  InstalledVoices installed;
  // A voice's languages are (priority byte, NUL-terminated name) pairs up to
  // a zero byte; a lower priority ranks the language higher.
  for (const espeak_VOICE* const* voice = espeak_ListVoices(nullptr); *voice != nullptr;
       ++voice) {
    const std::string identifier = (*voice)->identifier;
    for (const char* entry = (*voice)->languages; *entry != 0;) {
      const int priority = static_cast<unsigned char>(*entry);
      const std::string language = platform::ToLowerAscii(entry + 1);
      entry += 1 + std::strlen(entry + 1) + 1;

      auto [slot, is_new] = installed.voice_by_language_.try_emplace(
          language, Candidate{.identifier = identifier, .priority = priority});
      if (is_new) continue;
      // Between voices of equal rank the one named after the language wins:
      // "yue" rather than "yue-Latn-jyutping".
      const bool outranks = priority < slot->second.priority ||
                            (priority == slot->second.priority &&
                             platform::ToLowerAscii(FileNameOf(identifier)) == language);
      if (outranks) slot->second = Candidate{.identifier = identifier, .priority = priority};
    }
  }

  espeak_VOICE variant_query{};
  variant_query.languages = "variant";
  for (const espeak_VOICE* const* variant = espeak_ListVoices(&variant_query);
       *variant != nullptr; ++variant) {
    installed.variants_.emplace(FileNameOf((*variant)->identifier));
  }
  return installed;
}

std::optional<std::string> InstalledVoices::VoiceNameFor(const EspeakVoice& voice) const {
  const auto language = voice_by_language_.find(platform::ToLowerAscii(voice.language));
  if (language == voice_by_language_.end()) return std::nullopt;
  if (voice.variant.empty()) return language->second.identifier;
  if (!variants_.contains(voice.variant)) return std::nullopt;
  return language->second.identifier + "+" + voice.variant;
}

}  // namespace shengxia::gateway::speech
