#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Reading the sample format and data of a RIFF/WAVE file, and writing the
// canonical 44-byte header. Pure functions: thread-safe.
namespace shengxia::audio {

// How the samples of a WAV file are stored.
struct WavSampleFormat {
  std::uint16_t tag = 0;  // 1 for PCM; an extensible file gives its subformat's tag
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::uint16_t bits = 0;         // per sample (the container size)
  std::uint16_t block_align = 0;  // bytes per sample frame, all channels
  std::uint32_t byte_rate = 0;    // as the header says (0 when it says nothing)

  friend bool operator==(const WavSampleFormat&, const WavSampleFormat&) = default;
};

inline constexpr std::uint16_t kWavFormatPcm = 1;
inline constexpr std::uint16_t kWavFormatFloat = 3;
inline constexpr std::uint16_t kWavFormatALaw = 6;
inline constexpr std::uint16_t kWavFormatMuLaw = 7;
inline constexpr std::size_t kCanonicalWavHeaderSize = 44;

struct WavAudio {
  WavSampleFormat format;
  // The sample data, cut to whole sample frames: the data chunk, or
  // everything after its header when its size is 0 or 0xFFFFFFFF or runs
  // past the end (a WAV written while streaming).
  std::span<const std::uint8_t> data;
};

// The format and data of RIFF/WAVE `bytes` ("RIFF" or "RF64"), whatever
// other chunks come before, between or after the "fmt " and "data" chunks.
// nullopt when `bytes` is not such a file: no RIFF/WAVE header, a chunk
// running past the end before both were found, a format chunk shorter
// than 16 bytes, or no channels, sample rate or bits.
std::optional<WavAudio> ReadWav(std::span<const std::uint8_t> bytes);

// Bytes per second of `format`: sample rate times block size for the
// formats that store plain sample frames (PCM, float, A-law, mu-law), else
// the header's byte rate. 0 when unknown.
std::uint64_t WavByteRate(const WavSampleFormat& format);

// The canonical header (RIFF, a 16-byte format chunk, data) for
// `data_bytes` of sample data in `format`, whose byte rate is the sample
// rate times the block size; the RIFF size counts the pad
// byte that follows odd-sized data. A size that does not fit in 32 bits is
// written as 0xFFFFFFFF.
std::array<std::uint8_t, kCanonicalWavHeaderSize> CanonicalWavHeader(const WavSampleFormat& format,
                                                                     std::uint64_t data_bytes);

}  // namespace shengxia::audio
