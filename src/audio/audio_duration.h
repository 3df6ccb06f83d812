#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "audio/audio_format.h"

// How long audio plays, from its bytes. Pure: thread-safe.
namespace shengxia::audio {

// PCM as the service sends it: 16-bit mono samples.
inline constexpr int kPcmBytesPerSample = 2;

// How long the audio in `bytes` plays: WAV from its header and data size,
// PCM (16-bit mono samples) from its size at `pcm_sample_rate`, MP3 by
// walking its frames. nullopt when the bytes cannot be read as that format.
std::optional<double> AudioSeconds(AudioFormat format, std::span<const std::uint8_t> bytes,
                                   int pcm_sample_rate);

}  // namespace shengxia::audio
