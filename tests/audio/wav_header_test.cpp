/*
 * Checks the canonical WAV header built from a sample format and a data length. The first test
 * reads its two little-endian 32-bit size fields, which are capped at the largest 32-bit value
 * instead of wrapping. The second test checks that ReadWav reads the header plus data back to the
 * same format and bytes.
 */
#include "audio/wav_header.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace shengxia::audio {
namespace {

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

// Reads the little-endian 32-bit field at byte offset at. Offset 4 is the RIFF size and offset 40
// is the data size, so the header must hold at least 44 bytes.
std::uint32_t Field32(const std::array<std::uint8_t, kCanonicalWavHeaderSize>& header,
                      std::size_t at) {
  return static_cast<std::uint32_t>(header[at] | header[at + 1] << 8 | header[at + 2] << 16 |
                                    static_cast<std::uint32_t>(header[at + 3]) << 24);
}

TEST(CanonicalWavHeader, SizesCountTheDataAndPadAndStopAt32Bits) {
  const WavSampleFormat format{.tag = kWavFormatPcm, .channels = 1, .sample_rate = 16000,
                               .bits = 16, .block_align = 2};
  // The RIFF size is 36 plus the data plus a pad byte for odd data, capped at 0xFFFFFFFF. kMax32 -
  // 36 is odd, so 36 + 0xFFFFFFDB + 1 reaches 2^32 and is capped. The even kMax32 - 37 gives
  // exactly 0xFFFFFFFE.
  const struct {
    std::uint64_t data_bytes;
    std::uint32_t riff_size;
    std::uint32_t data_size;
  } cases[] = {
      {0, 36, 0},
      {1, 38, 1},  // the pad byte after odd-sized data counts
      {44, 80, 44},
      {kMax32 - 37, 0xFFFFFFFE, 0xFFFFFFDA},
      {kMax32 - 36, 0xFFFFFFFF, 0xFFFFFFDB},
      {kMax32, 0xFFFFFFFF, 0xFFFFFFFF},
      {kMax32 + 1, 0xFFFFFFFF, 0xFFFFFFFF},
      // The joiner's "size not known yet": the RIFF size once wrapped to 36
      // (and 34 just below), claiming a file without data.
      {kMax64 - 1, 0xFFFFFFFF, 0xFFFFFFFF},
      {kMax64, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data_bytes);
    const auto header = CanonicalWavHeader(format, c.data_bytes);
    EXPECT_EQ(Field32(header, 4), c.riff_size);
    EXPECT_EQ(Field32(header, 40), c.data_size);
  }
}

TEST(CanonicalWavHeader, ReReadsToItsFormatAndData) {
  const WavSampleFormat format{.tag = kWavFormatPcm, .channels = 2, .sample_rate = 8000,
                               .bits = 24, .block_align = 6, .byte_rate = 48000};
  const std::vector<std::uint8_t> data(18, 0x5A);
  // With kMax64 declared, the capped sizes claim far more than the 18 bytes present, yet ReadWav
  // must return exactly those bytes: three 6-byte frames, even, so no pad.
  for (const std::uint64_t declared : {std::uint64_t{data.size()}, kMax64}) {
    SCOPED_TRACE(declared);
    const auto header = CanonicalWavHeader(format, declared);
    std::vector<std::uint8_t> file(header.begin(), header.end());
    file.insert(file.end(), data.begin(), data.end());
    const std::optional<WavAudio> wav = ReadWav(file);
    ASSERT_TRUE(wav.has_value());
    EXPECT_EQ(wav->format, format);
    EXPECT_EQ(std::vector<std::uint8_t>(wav->data.begin(), wav->data.end()), data);
  }
}

}  // namespace
}  // namespace shengxia::audio
