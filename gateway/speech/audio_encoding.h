#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shengxia::gateway::speech {

enum class AudioFormat { kWav, kMp3, kPcm };

// The format a request names: "wav", "mp3" or "pcm", in lower case.
std::optional<AudioFormat> AudioFormatNamed(std::string_view name);

// The encodings below take 16-bit mono samples and give the bytes of the
// audio file, little-endian whatever the host's byte order.

// A 44-byte RIFF/WAVE header (PCM, mono, 16 bits) and the samples. The
// header's sizes are 32-bit: at most about 2^31 samples.
std::string EncodeWav(std::span<const std::int16_t> samples, int sample_rate);

// The samples alone, two bytes each.
std::string EncodePcm(std::span<const std::int16_t> samples);

// MPEG audio layer III at `sample_rate` (MPEG-2.5 at 8000 Hz, MPEG-2 at
// 16000 Hz), constant bit rate of two bits per sample (32 kbps at 16000 Hz).
// nullopt for a rate layer III does not define (8000, 11025, 12000, 16000,
// 22050, 24000, 32000, 44100 and 48000 Hz are) or when the encoder fails.
std::optional<std::string> EncodeMp3(std::span<const std::int16_t> samples, int sample_rate);

}  // namespace shengxia::gateway::speech
