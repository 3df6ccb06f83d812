#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shengxia::gateway::speech {

// A voice of the speech engine: a language ("cmn", "yue", "en-gb", "en-us")
// and a variant that gives it its timbre ("f3", "m1", ...; empty for the
// language's own voice).
struct EspeakVoice {
  std::string language;
  std::string variant;

  friend bool operator==(const EspeakVoice&, const EspeakVoice&) = default;
};

// The engine voice that speaks for a voice id of the built-in voice table
// ("Xiaoyun", "Harry", ...), the id compared without regard to ASCII case;
// nullopt for an id the table does not hold. Thread-safe.
std::optional<EspeakVoice> EspeakVoiceFor(std::string_view voice_id);

}  // namespace shengxia::gateway::speech
