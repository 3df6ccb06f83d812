/*
 * Checks the encoders that turn 16-bit mono samples into client audio: raw PCM, WAV and MP3. PCM
 * and WAV are compared byte for byte, the WAV header field by field at its fixed offsets. MP3 is
 * checked through the probe helpers, by reading the first frame header, decoding the whole stream
 * and counting the zero crossings of a sine wave that went in.
 */
#include "gateway/speech/audio_encoding.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_probe.h"
#include "mp3_probe.h"

namespace shengxia::gateway::speech {
namespace {

using testing::DecodeMp3;
using testing::DecodedMp3;
using testing::FirstFrameHeader;
using testing::Mp3FrameHeader;
using testing::ReadLittleEndian16;
using testing::ReadLittleEndian32;
using testing::Sine;
using testing::ZeroCrossings;

// Covers zero, plus and minus one, a value whose two bytes differ, and both extremes: 0x1234
// becomes 34 12, -2 becomes FE FF, and -32768 becomes 00 80.
const std::vector<std::int16_t> kSamples = {0, 1, -1, 0x1234, -2, 32767, -32768};
// kSamples as 16-bit little-endian bytes.
const std::string kSampleBytes(
    "\x00\x00\x01\x00\xFF\xFF\x34\x12\xFE\xFF\xFF\x7F\x00\x80", 14);

TEST(EncodePcm, WritesEachSampleAsTwoLittleEndianBytes) {
  EXPECT_EQ(EncodePcm(kSamples), kSampleBytes);
  EXPECT_EQ(EncodePcm({}), "");
}

// At 16000 Hz, for example, the byte rate is 2 * 16000 = 32000, and the RIFF size is 44 + 14 - 8 =
// 50, the whole file less the first 8 bytes.
TEST(EncodeWav, WritesTheHeaderForTheRateAndTheSamplesAfterIt) {
  for (const int rate : {8000, 16000, 22050}) {
    SCOPED_TRACE(rate);
    const std::string wav = EncodeWav(kSamples, rate);
    ASSERT_EQ(wav.size(), 44 + kSampleBytes.size());
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(ReadLittleEndian32(wav, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(ReadLittleEndian32(wav, 16), 16u);                         // fmt chunk size
    EXPECT_EQ(ReadLittleEndian16(wav, 20), 1u);                          // PCM
    EXPECT_EQ(ReadLittleEndian16(wav, 22), 1u);                          // mono
    EXPECT_EQ(ReadLittleEndian32(wav, 24), static_cast<std::uint32_t>(rate));
    EXPECT_EQ(ReadLittleEndian32(wav, 28), static_cast<std::uint32_t>(2 * rate));  // bytes/s
    EXPECT_EQ(ReadLittleEndian16(wav, 32), 2u);                          // block align
    EXPECT_EQ(ReadLittleEndian16(wav, 34), 16u);                         // bits per sample
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(ReadLittleEndian32(wav, 40), kSampleBytes.size());
    EXPECT_EQ(wav.substr(44), kSampleBytes);
  }
}

// 36 is the 44-byte header less the 8 bytes before the RIFF size ends.
TEST(EncodeWav, WritesAHeaderAloneForNoSamples) {
  const std::string wav = EncodeWav({}, 16000);
  ASSERT_EQ(wav.size(), 44u);
  EXPECT_EQ(ReadLittleEndian32(wav, 4), 36u);
  EXPECT_EQ(ReadLittleEndian32(wav, 40), 0u);
}

class EncodeMp3Test : public ::testing::TestWithParam<int> {};

// The input is one second of 440 Hz: rate samples at amplitude 8000. At 8000 Hz the size check
// expects about 2000 bytes, give or take 500.
TEST_P(EncodeMp3Test, WritesMonoFramesAtTheRateThatDecodeToTheInput) {
  const int rate = GetParam();
  constexpr double kFrequency = 440;
  const std::vector<std::int16_t> input =
      Sine(kFrequency, rate, static_cast<std::size_t>(rate), 8000);
  const std::optional<std::string> mp3 = EncodeMp3(input, rate);
  ASSERT_TRUE(mp3.has_value());

  const std::optional<Mp3FrameHeader> header = FirstFrameHeader(*mp3);
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(header->sample_rate, rate);
  EXPECT_TRUE(header->mono);
  // Two bits per sample: a second of audio in about a quarter of its samples
  // in bytes.
  EXPECT_NEAR(static_cast<double>(mp3->size()), rate / 4.0, rate / 16.0);

  const std::optional<DecodedMp3> decoded = DecodeMp3(*mp3);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->sample_rate, rate);
  // The encoder adds a delay and pads the last frame: at most a few frames
  // of 576 samples more, never fewer than went in.
  EXPECT_GE(decoded->samples.size(), input.size());
  // 4 * 576 = 2304 extra samples at most.
  EXPECT_LE(decoded->samples.size(), input.size() + 4 * 576);
  // The tone survives: away from the delay and padding at the ends, half a
  // second of 440 Hz crosses zero 440 times.
  const std::span<const std::int16_t> middle =
      std::span(decoded->samples).subspan(static_cast<std::size_t>(rate / 4),
                                          static_cast<std::size_t>(rate / 2));
  EXPECT_NEAR(static_cast<double>(ZeroCrossings(middle)), kFrequency, 4);
}

// Even empty input must yield a stream the decoder accepts, holding nothing but delay and padding.
TEST_P(EncodeMp3Test, EncodesNoSamples) {
  const std::optional<std::string> mp3 = EncodeMp3({}, GetParam());
  ASSERT_TRUE(mp3.has_value());
  const std::optional<DecodedMp3> decoded = DecodeMp3(*mp3);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_LE(decoded->samples.size(), 4u * 576);
}

// Names each instance by its rate, as in "8000Hz".
INSTANTIATE_TEST_SUITE_P(ClientRates, EncodeMp3Test, ::testing::Values(8000, 16000),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "Hz";
                         });

// Rates must match a defined MPEG layer III rate exactly: 15999 is refused as well as zero,
// negatives and 96000, each with no value.
TEST(EncodeMp3, RefusesRatesLayerThreeDoesNotDefine) {
  const std::vector<std::int16_t> input = Sine(440, 16000, 1600, 8000);
  for (const int rate : {0, -16000, 1, 12345, 15999, 96000}) {
    EXPECT_EQ(EncodeMp3(input, rate), std::nullopt) << rate;
  }
}

}  // namespace
}  // namespace shengxia::gateway::speech
