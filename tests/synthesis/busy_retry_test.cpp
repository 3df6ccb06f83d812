/*
 * Tests the busy-retry rules: which HTTP statuses count as busy, how a Retry-After value becomes a
 * wait, and how BusyRetryWait picks the next wait from the try number, any Retry-After, the time
 * already waited and a jitter fraction.
 */
#include "synthesis/busy_retry.h"

#include <chrono>
#include <optional>

#include <gtest/gtest.h>

namespace shengxia::synthesis {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

TEST(BusyRetry, OnlyServiceUnavailableAndTooManyRequestsAreBusy) {
  EXPECT_TRUE(IsBusyStatus(503));
  EXPECT_TRUE(IsBusyStatus(429));
  for (const int status : {200, 400, 404, 500, 502, 504}) EXPECT_FALSE(IsBusyStatus(status));
}

TEST(BusyRetry, ReadsRetryAfterAsSecondsOrAnHttpDate) {
  // 2015-10-21 07:28:00 UTC
  const auto now = std::chrono::system_clock::from_time_t(1445412480);
  // Seconds may be padded with spaces and are capped at one day, 86400000 ms. A date gives its
  // distance from now, or 0 when it has passed. A sign, fraction, word or date without GMT gives
  // nullopt.
  struct Case {
    const char* value;
    std::optional<milliseconds> wait;
  } const cases[] = {
      {"0", 0ms},
      {"3", 3000ms},
      {" 12 ", 12000ms},
      {"99999999999999999999", 86400000ms},
      {"Wed, 21 Oct 2015 07:28:05 GMT", 5000ms},
      {"Wed, 21 Oct 2015 07:27:00 GMT", 0ms},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"1.5", std::nullopt},
      {"soon", std::nullopt},
      {"Wed, 21 Oct 2015 07:28:05", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseRetryAfter(c.value, now), c.wait) << '"' << c.value << '"';
  }
}

TEST(BusyRetry, WaitsDoubleWithinTheTriesAndTheBudget) {
  // Without jitter the waits are half the doubled ones; with the most, whole.
  EXPECT_EQ(BusyRetryWait(1, std::nullopt, 0ms, 0.0), 250ms);
  EXPECT_EQ(BusyRetryWait(2, std::nullopt, 250ms, 0.0), 500ms);
  // Try 4 doubles 250 ms three times to 2000 ms, and 0.999 of another 2000 adds 1998, giving 3998.
  EXPECT_EQ(BusyRetryWait(4, std::nullopt, 0ms, 0.999), 3998ms);
  EXPECT_EQ(BusyRetryWait(kMostBusyTries, std::nullopt, 0ms, 0.0), std::nullopt)
      << "no sixth try";
  // 29000 ms already waited leaves 1000 ms of the 30000 ms budget.
  EXPECT_EQ(BusyRetryWait(4, std::nullopt, 29000ms, 0.999), 1000ms) << "cut to what is left";
  EXPECT_EQ(BusyRetryWait(2, std::nullopt, kMostBusyWaiting, 0.5), std::nullopt);
}

TEST(BusyRetry, RetryAfterIsHonouredOrNotWaitedForAtAll) {
  EXPECT_EQ(BusyRetryWait(1, 2000ms, 0ms, 0.9), 2000ms);
  EXPECT_EQ(BusyRetryWait(1, 0ms, 0ms, 0.9), 0ms);
  EXPECT_EQ(BusyRetryWait(1, 30000ms, 0ms, 0.0), 30000ms);
  // Unlike a backoff wait, a Retry-After longer than what is left is not cut down.
  EXPECT_EQ(BusyRetryWait(2, 30000ms, 1ms, 0.0), std::nullopt)
      << "longer than what is left: give up now rather than wait in vain";
}

}  // namespace
}  // namespace shengxia::synthesis
