/*
 * Runs one text through the whole speech path: the engine's own samples are resampled to the
 * caller's rate, then encoded in the chosen format. A failure at any step gives nullopt rather
 * than partial audio.
 */
#include "gateway/speech/speech_pipeline.h"

#include <cstdint>
#include <vector>

#include "gateway/speech/resampler.h"

namespace shengxia::gateway::speech {

std::optional<std::string> SynthesizeAudio(SpeechEngine& engine, std::string_view utf8_text,
                                           const SpeechSettings& settings, AudioFormat format,
                                           int sample_rate) {
  // A zero or negative rate is refused before the engine is used, so no synthesis is wasted on it.
  if (sample_rate <= 0) return std::nullopt;
  const std::optional<std::vector<std::int16_t>> native = engine.Synthesize(utf8_text, settings);
  if (!native) return std::nullopt;
  const std::vector<std::int16_t> samples =
      Resample(*native, engine.native_sample_rate(), sample_rate);
  switch (format) {
    case AudioFormat::kWav:
      return EncodeWav(samples, sample_rate);
    case AudioFormat::kPcm:
      return EncodePcm(samples);
    case AudioFormat::kMp3:
      return EncodeMp3(samples, sample_rate);
  }
  return std::nullopt;
}

}  // namespace shengxia::gateway::speech
