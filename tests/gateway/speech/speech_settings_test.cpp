/*
 * Tests the three functions that turn client settings into engine values: amplitude, words per
 * minute and pitch. Each one is a row of a Mapping table run through the same three checks. It
 * must hit the exact engine values at the lowest, neutral and highest setting. It must never fall
 * from one setting to the next and must rise strictly across each twentieth of the range. Settings
 * outside the range, up to the int extremes, must clamp to the end values.
 */
#include "gateway/speech/speech_settings.h"

#include <functional>

#include <gtest/gtest.h>

namespace shengxia::gateway::speech {
namespace {

// One row per mapping: the function under test, the three settings checked and the engine value
// each one must produce.
struct Mapping {
  const char* name;
  std::function<int(int)> map;
  int lowest_setting;
  int neutral_setting;
  int highest_setting;
  int lowest_value;
  int neutral_value;
  int highest_value;
};

class SettingMapping : public ::testing::TestWithParam<Mapping> {};

TEST_P(SettingMapping, HitsTheEngineValuesAtTheEndsAndTheNeutralPoint) {
  const Mapping& m = GetParam();
  // Only these three points are exact. Between them the other checks require only that the value
  // rises.
  EXPECT_EQ(m.map(m.lowest_setting), m.lowest_value);
  EXPECT_EQ(m.map(m.neutral_setting), m.neutral_value);
  EXPECT_EQ(m.map(m.highest_setting), m.highest_value);
}

TEST_P(SettingMapping, RisesWithTheSetting) {
  const Mapping& m = GetParam();
  for (int setting = m.lowest_setting; setting < m.highest_setting; ++setting) {
    ASSERT_LE(m.map(setting), m.map(setting + 1)) << "at " << setting;
  }
  // Strictly over a twentieth of the range, so that no stretch is flat.
  const int step = (m.highest_setting - m.lowest_setting) / 20;
  for (int setting = m.lowest_setting; setting + step <= m.highest_setting; setting += step) {
    ASSERT_LT(m.map(setting), m.map(setting + step)) << "at " << setting;
  }
}

TEST_P(SettingMapping, ClampsSettingsOutsideTheRange) {
  const Mapping& m = GetParam();
  // Includes INT_MIN, written as -2147483647 - 1 so it stays an int literal. The mapping must
  // clamp it with no overflow.
  for (const int below : {m.lowest_setting - 1, m.lowest_setting - 1000, -2147483647 - 1}) {
    EXPECT_EQ(m.map(below), m.lowest_value) << below;
  }
  for (const int above : {m.highest_setting + 1, m.highest_setting + 1000, 2147483647}) {
    EXPECT_EQ(m.map(above), m.highest_value) << above;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EngineValues, SettingMapping,
    ::testing::Values(Mapping{"Amplitude", EspeakAmplitude, 0, 50, 100, 0, 100, 200},
                      // Half and double the normal 175 words per minute.
                      Mapping{"WordsPerMinute", EspeakWordsPerMinute, -500, 0, 500, 88, 175, 350},
                      Mapping{"Pitch", EspeakPitch, -500, 0, 500, 0, 50, 99}),
    [](const ::testing::TestParamInfo<Mapping>& info) { return info.param.name; });

}  // namespace
}  // namespace shengxia::gateway::speech
