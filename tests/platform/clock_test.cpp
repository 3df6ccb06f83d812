/*
 * Checks SystemClock against a fixed time zone. Its local date and time must equal UTC plus eight
 * hours computed from std::time, and its monotonic milliseconds must never decrease.
 * ScopedTimeZone sets TZ for the duration of a test.
 */
#include "platform/clock/clock.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

namespace shengxia::platform {
namespace {

// Sets the process time zone for one test and restores it afterwards.
class ScopedTimeZone {
 public:
  // The old value is copied into a string before setenv, which may change the storage getenv
  // pointed to; tzset makes the C library pick up the new zone.
  explicit ScopedTimeZone(const char* zone) {
    const char* previous = std::getenv("TZ");
    had_previous_ = previous != nullptr;
    if (had_previous_) previous_ = previous;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    had_previous_ ? ::setenv("TZ", previous_.c_str(), 1) : ::unsetenv("TZ");
    ::tzset();
  }

 private:
  bool had_previous_ = false;
  std::string previous_;
};

// Expected local time for UTC+8: shifting the seconds by 28800 and breaking them down as UTC
// gives, for second 0, 1970-01-01 08:00:00 with millisecond 0.
LocalDateTime UtcPlusEight(std::time_t seconds) {
  seconds += 8 * 3600;
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
          parts.tm_min, parts.tm_sec, 0};
}

TEST(SystemClock, ReadsTheLocalWallClock) {
  const ScopedTimeZone zone("CST-8");  // POSIX form of UTC+8, needs no zone files
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::time_t before = std::time(nullptr);
    LocalDateTime local = SystemClock().LocalDateAndTime();
    LocalDateTime precise = SystemClock().LocalTimeWithMilliseconds();
    if (std::time(nullptr) != before) continue;  // a second turned: read again
    EXPECT_EQ(local, UtcPlusEight(before));
    EXPECT_GE(precise.millisecond, 0);
    EXPECT_LE(precise.millisecond, 999);
    // Milliseconds differ between reads, so they are zeroed before the whole value is compared.
    precise.millisecond = 0;
    EXPECT_EQ(precise, UtcPlusEight(before));
    return;
  }
  FAIL() << "the second kept turning";
}

TEST(SystemClock, MonotonicCounterNeverGoesBack) {
  std::uint64_t previous = SystemClock().MonotonicMilliseconds();
  for (int i = 0; i < 1000; ++i) {
    const std::uint64_t now = SystemClock().MonotonicMilliseconds();
    ASSERT_GE(now, previous);
    previous = now;
  }
}

}  // namespace
}  // namespace shengxia::platform
