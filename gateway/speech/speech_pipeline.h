#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gateway/speech/audio_encoding.h"
#include "gateway/speech/speech_engine.h"
#include "gateway/speech/speech_settings.h"

namespace shengxia::gateway::speech {

// The audio file of `utf8_text` spoken as `settings` say: synthesized by
// `engine`, resampled to `sample_rate` Hz (8000 or 16000 for the client),
// encoded as `format`. nullopt when the engine or the encoder fails (an
// uninstalled voice, a rate the encoder rejects). Uses the engine: the
// caller serializes calls.
std::optional<std::string> SynthesizeAudio(SpeechEngine& engine, std::string_view utf8_text,
                                           const SpeechSettings& settings, AudioFormat format,
                                           int sample_rate);

}  // namespace shengxia::gateway::speech
