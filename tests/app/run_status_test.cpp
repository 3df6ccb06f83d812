/*
 * Checks the status-bar texts: a duration prints as minutes and rounded seconds, a negative one as
 * 0:00, and the duration part is left out when it is unknown.
 */
#include "app/run_status.h"

#include <gtest/gtest.h>

namespace shengxia::app {
namespace {

// 59.6 s rounds to 60 seconds and carries into 1:00, while 3600 s stays 60:00 with no hours field.
TEST(RunStatus, DurationsAreMinutesAndRoundedSeconds) {
  struct Case {
    double seconds;
    const char* text;
  } const cases[] = {
      {0.0, "0:00"}, {0.49, "0:00"}, {1.5, "0:02"}, {59.4, "0:59"},
      {59.6, "1:00"}, {65.0, "1:05"}, {3600.0, "60:00"}, {-3.0, "0:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MinutesAndSeconds(c.seconds), c.text) << c.seconds;
  }
}

TEST(RunStatus, TheDurationIsLeftOutWhenUnknown) {
  EXPECT_EQ(SavedStatus("mp3", "abc.mp3", 75.2), "已保存 mp3/abc.mp3，时长 1:15");
  EXPECT_EQ(SavedStatus("wav", "abc.wav", std::nullopt), "已保存 wav/abc.wav");
  EXPECT_EQ(PlayingStatus("1601032723007.wav", 2.0), "正在播放 1601032723007.wav，时长 0:02");
  EXPECT_EQ(PlayingStatus("x.mp3", std::nullopt), "正在播放 x.mp3");
  EXPECT_EQ(PieceStatus(2, 5), "正在合成 第 2/5 段…");
}

}  // namespace
}  // namespace shengxia::app
