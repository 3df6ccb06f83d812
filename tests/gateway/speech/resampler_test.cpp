/*
 * Tests Resample through generated sine tones measured with Rms and ZeroCrossings. A parameterized
 * suite runs over four rate pairs and checks two things: the output length scales by to/from, and
 * a 440 Hz tone keeps its frequency and level away from the filter's edges. Separate tests cover
 * three more cases: a tone above the new Nyquist frequency must be filtered out, equal rates must
 * give a copy, and empty input or a non-positive rate must give nothing.
 */
#include "gateway/speech/resampler.h"

#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_probe.h"

namespace shengxia::gateway::speech {
namespace {

using testing::Rms;
using testing::Sine;
using testing::ZeroCrossings;

struct RateChange {
  int from;
  int to;
};

class ResampleTest : public ::testing::TestWithParam<RateChange> {};

TEST_P(ResampleTest, ScalesTheLengthByTheRatio) {
  const auto [from, to] = GetParam();
  for (const std::size_t count : {std::size_t{1000}, std::size_t{22050}, std::size_t{54321}}) {
    const std::vector<std::int16_t> input = Sine(300, from, count, 8000);
    // For example, 22050 samples going from 22050 to 8000 Hz should give 22050 × 8000 / 22050 =
    // 8000 samples, within 3.
    const double expected = static_cast<double>(count) * to / from;
    EXPECT_NEAR(static_cast<double>(Resample(input, from, to).size()), expected, 3) << count;
  }
}

TEST_P(ResampleTest, KeepsAToneAndItsLevel) {
  const auto [from, to] = GetParam();
  constexpr double kFrequency = 440;
  // A count equal to the source rate is exactly one second of input.
  const std::vector<std::int16_t> input =
      Sine(kFrequency, from, static_cast<std::size_t>(from), 10000);
  const std::vector<std::int16_t> output = Resample(input, from, to);
  // Guards against an almost empty output before the middle is cut out below.
  ASSERT_GT(output.size(), static_cast<std::size_t>(to / 2));
  // The filter's settling at either end aside, one second of the tone.
  const std::span<const std::int16_t> middle =
      std::span(output).subspan(static_cast<std::size_t>(to / 10),
                                static_cast<std::size_t>(to * 8 / 10));
  // The middle is 0.8 s long, so a 440 Hz tone crosses zero about 2 × 440 × 0.8 = 704 times, and 2
  // either way is allowed.
  EXPECT_NEAR(static_cast<double>(ZeroCrossings(middle)), 2 * kFrequency * 0.8, 2);
  // A sine of amplitude 10000 has RMS 10000/√2 ≈ 7071, within 150.
  EXPECT_NEAR(Rms(middle), 10000 / std::sqrt(2.0), 150);
}

INSTANTIATE_TEST_SUITE_P(EngineToClientRates, ResampleTest,
                         ::testing::Values(RateChange{22050, 16000}, RateChange{22050, 8000},
                                           RateChange{16000, 22050}, RateChange{8000, 16000}),
                         [](const ::testing::TestParamInfo<RateChange>& info) {
                           // Names each case by its rates, such as 22050To16000.
                           return std::to_string(info.param.from) + "To" +
                                  std::to_string(info.param.to);
                         });

TEST(Resample, FiltersOutToneAboveTheNewNyquistFrequency) {
  // 6000 Hz cannot be held at 8000 Hz; a resampler without a low-pass
  // filter would fold it down to 2000 Hz.
  const std::vector<std::int16_t> output = Resample(Sine(6000, 22050, 22050, 10000), 22050, 8000);
  ASSERT_GT(output.size(), 4000u);
  // At 8000 Hz, 800 samples is the first 0.1 s and 6400 samples is the next 0.8 s. A passed tone
  // would measure thousands, so below 30 means the tone was removed.
  EXPECT_LT(Rms(std::span(output).subspan(800, 6400)), 30);
}

TEST(Resample, CopiesAtTheSameRate) {
  // Includes both int16 extremes, so an equal-rate copy must not clip or round any value.
  const std::vector<std::int16_t> input = {0, 1, -1, 32767, -32768, 1234};
  EXPECT_EQ(Resample(input, 16000, 16000), input);
}

// Both the empty input cases and the invalid rate cases, a zero source rate and a negative target
// rate, expect an empty result rather than nullopt or a crash.
TEST(Resample, GivesNothingForNoSamplesOrAnInvalidRate) {
  const std::vector<std::int16_t> input = Sine(440, 16000, 1600, 1000);
  EXPECT_TRUE(Resample({}, 22050, 16000).empty());
  EXPECT_TRUE(Resample({}, 16000, 16000).empty());
  EXPECT_TRUE(Resample(input, 0, 16000).empty());
  EXPECT_TRUE(Resample(input, 16000, -8000).empty());
}

}  // namespace
}  // namespace shengxia::gateway::speech
