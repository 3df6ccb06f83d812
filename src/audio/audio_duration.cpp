/*
 * Works out how long audio plays from its bytes alone: WAV divides its data size by the header's
 * byte rate, PCM counts 16-bit samples at the caller's rate, and MP3 takes the time of its walked
 * frames.
 */
#include "audio/audio_duration.h"

#include "audio/mp3_frames.h"
#include "audio/wav_header.h"

namespace shengxia::audio {

std::optional<double> AudioSeconds(AudioFormat format, std::span<const std::uint8_t> bytes,
                                   int pcm_sample_rate) {
  switch (format) {
    case AudioFormat::kWav: {
      const std::optional<WavAudio> wav = ReadWav(bytes);
      // An unreadable header or a zero byte rate gives nullopt instead of a division by zero.
      const std::uint64_t byte_rate = wav ? WavByteRate(wav->format) : 0;
      if (byte_rate == 0) {
        return std::nullopt;
      }
      return static_cast<double>(wav->data.size()) / static_cast<double>(byte_rate);
    }
    case AudioFormat::kPcm:
      if (pcm_sample_rate <= 0) {
        return std::nullopt;
      }
      // Integer division drops an odd trailing byte: 32001 bytes at 16000 Hz are 16000 samples, or
      // 1.0 second.
      return static_cast<double>(bytes.size() / 2) / pcm_sample_rate;
    case AudioFormat::kMp3: {
      const Mp3Walk walk = WalkMp3(bytes);
      if (!walk.has_frames()) {
        return std::nullopt;
      }
      return walk.seconds();
    }
  }
  return std::nullopt;
}

}  // namespace shengxia::audio
