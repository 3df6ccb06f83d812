#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "audio/audio_format.h"

namespace shengxia::gateway::speech {

// The formats and their names are the client's: one list for both.
using audio::AudioFormat;
using audio::AudioFormatNamed;

// The encodings below take 16-bit mono samples and give the bytes of the
// audio file, little-endian whatever the host's byte order.

// The canonical 44-byte RIFF/WAVE header (PCM, mono, 16 bits) the client
// writes too, and the samples. The header's sizes are 32-bit: at most about
// 2^31 samples.
std::string EncodeWav(std::span<const std::int16_t> samples, int sample_rate);

// The samples alone, two bytes each.
std::string EncodePcm(std::span<const std::int16_t> samples);

// MPEG audio layer III at `sample_rate` (MPEG-2.5 at 8000 Hz, MPEG-2 at
// 16000 Hz), constant bit rate of two bits per sample (32 kbps at 16000 Hz).
// nullopt for a rate layer III does not define (8000, 11025, 12000, 16000,
// 22050, 24000, 32000, 44100 and 48000 Hz are) or when the encoder fails.
std::optional<std::string> EncodeMp3(std::span<const std::int16_t> samples, int sample_rate);

}  // namespace shengxia::gateway::speech
