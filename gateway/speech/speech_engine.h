#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "gateway/speech/installed_voices.h"
#include "gateway/speech/speech_settings.h"

namespace shengxia::gateway::speech {

// Turns text into 16-bit mono samples at the engine's own rate.
//
// The engine underneath keeps its state in the process, not in this object,
// and is not thread-safe: there is at most one SpeechEngine per process
// (Open gives nullptr while another is alive), and it is used by one thread
// at a time - the caller serializes requests.
//
// The engine library is started by the first successful Open and stays
// started until the process ends, across SpeechEngine objects: once it has
// spoken, its shutdown hangs if it is started again in the same process, so
// it is never shut down.
class SpeechEngine {
  struct PassKey {
    explicit PassKey() = default;
  };

 public:
  // The engine, started with its installed voice data if not yet started;
  // nullptr when it cannot start (no voice data; a later Open tries again)
  // or another SpeechEngine is alive.
  static std::unique_ptr<SpeechEngine> Open();

  SpeechEngine(PassKey, int native_sample_rate, InstalledVoices voices);
  SpeechEngine(const SpeechEngine&) = delete;
  SpeechEngine& operator=(const SpeechEngine&) = delete;
  ~SpeechEngine();

  // The rate of the samples Synthesize gives, in Hz (normally 22050).
  int native_sample_rate() const { return native_sample_rate_; }

  // The samples of `utf8_text` spoken as `settings` say (an empty text
  // gives at most a moment of silence). nullopt when the settings' voice is
  // not installed or the engine fails.
  std::optional<std::vector<std::int16_t>> Synthesize(std::string_view utf8_text,
                                                      const SpeechSettings& settings);

 private:
  bool LoadVoice(const EspeakVoice& voice);
  bool ApplyParameters(const SpeechSettings& settings);

  int native_sample_rate_;
  InstalledVoices voices_;
};

}  // namespace shengxia::gateway::speech
