/*
 * Tests for the default output name, which is the count of seconds since 1970-01-01 08:00 local
 * time followed by the milliseconds as three digits. The time comes from a ScriptedClock, which
 * hands out its listed moments one reading at one time, or from the real clock. One test shows
 * that the seconds and the milliseconds come from two separate readings. The last test sets TZ to
 * UTC+8 and checks that the name then matches Unix time.
 */
#include "synthesis/output_naming.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "test_support/scripted_clock.h"

namespace shengxia::synthesis {
namespace {

using platform::LocalDateTime;
using testing::ScriptedClock;

// Seconds are not padded but milliseconds are: 1970-01-01 08:00:01.010 is one second past the
// origin, which gives "1" then "010". The leap day of 2024 and 2100-03-01 (2100 is not a leap
// year) test the day counting.
TEST(MakeDefaultFileName, CountsSecondsFromTheEightOClockOriginAndAddsMilliseconds) {
  struct Case {
    LocalDateTime moment;
    std::string expected;
  } const cases[] = {
      {{2020, 9, 25, 19, 18, 43, 7}, "1601032723007"},
      {{2001, 9, 9, 9, 46, 40, 999}, "1000000000999"},
      {{2024, 2, 29, 23, 59, 59, 500}, "1709222399500"},
      {{2100, 3, 1, 0, 0, 0, 0}, "4107513600000"},
      {{1970, 1, 1, 8, 0, 1, 10}, "1010"},
  };
  for (const auto& c : cases) {
    const ScriptedClock clock({c.moment});
    EXPECT_EQ(MakeDefaultFileName(clock), c.expected);
  }
}

TEST(MakeDefaultFileName, PairsTheNewSecondWithTheOldMilliseconds) {
  // The first reading gives 43.999 and the second gives 44.000. The expected name holds second 44
  // with 999 ms, so the milliseconds come from the first reading and the seconds from the second.
  const ScriptedClock clock({{2020, 9, 25, 19, 18, 43, 999}, {2020, 9, 25, 19, 18, 44, 0}});
  EXPECT_EQ(MakeDefaultFileName(clock), "1601032724999");
}

TEST(SecondsSinceNamingOrigin, IsNegativeBeforeTheOrigin) {
  // 1969-12-31 16:00 is 16 hours before the origin: -16 × 3600 = -57600.
  EXPECT_EQ(SecondsSinceNamingOrigin({1970, 1, 1, 7, 59, 59, 0}), -1);
  EXPECT_EQ(SecondsSinceNamingOrigin({1969, 12, 31, 16, 0, 0, 0}), -57600);
}

TEST(MakeDefaultFileName, EqualsUnixTimeOnAClockAtUtcPlusEight) {
  // In POSIX TZ syntax "CST-8" means eight hours ahead of UTC, because the sign is the reverse of
  // the usual offset; tzset makes the local-time functions take up the change.
  const char* previous = std::getenv("TZ");
  const std::string saved = previous ? previous : "";
  ::setenv("TZ", "CST-8", 1);
  ::tzset();
  const std::time_t before = std::time(nullptr);
  const std::string name = MakeDefaultFileName();
  const std::time_t after = std::time(nullptr);
  // TZ is restored, or unset if it was absent, before any ASSERT runs, since a failed ASSERT
  // returns early and would leave the changed zone for the tests that follow.
  previous ? ::setenv("TZ", saved.c_str(), 1) : ::unsetenv("TZ");
  ::tzset();

  // 13 characters means 10 digits of seconds and 3 of milliseconds, which holds for present-day
  // times.
  ASSERT_EQ(name.size(), 13u);
  const long long seconds = std::stoll(name.substr(0, 10));
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
}

}  // namespace
}  // namespace shengxia::synthesis
