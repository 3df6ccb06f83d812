#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "gateway/speech/voice_map.h"

namespace shengxia::gateway::speech {

// The languages and variants installed with the speech engine, and the name
// under which the engine loads a language spoken with a variant. Used by
// SpeechEngine only.
class InstalledVoices {
 public:
  // Reads the engine's voice lists; the engine must be initialised and not
  // in use by another thread.
  static InstalledVoices List();

  // The name to load `voice` by ("gmw/en+m1" for en-gb with m1): the voice
  // that ranks the language highest, then the variant. nullopt when no
  // installed voice speaks the language or the variant is not installed -
  // the engine itself would ignore an unknown variant without a word.
  std::optional<std::string> VoiceNameFor(const EspeakVoice& voice) const;

 private:
  struct Candidate {
    std::string identifier;
    int priority = 0;
  };

  std::map<std::string, Candidate, std::less<>> voice_by_language_;  // lower-case language
  std::set<std::string, std::less<>> variants_;
};

}  // namespace shengxia::gateway::speech
