/*
 * Implements Clock on POSIX clocks. Wall-clock readings come from CLOCK_REALTIME or time() and are
 * split by localtime_r in the process's time zone. The monotonic count comes from CLOCK_MONOTONIC.
 * SystemClock hands out one shared instance.
 */
#include "platform/clock/clock.h"

#include <ctime>

namespace shengxia::platform {
namespace {

LocalDateTime ToLocal(std::time_t seconds, int millisecond) {
  std::tm parts{};
  // When localtime_r fails, the reading falls back to the struct's defaults, 1970-01-01
  // 00:00:00.000.
  if (::localtime_r(&seconds, &parts) == nullptr) {
    return {};
  }
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
          parts.tm_min,         parts.tm_sec,     millisecond};
}

class SystemClockImpl final : public Clock {
 public:
  LocalDateTime LocalTimeWithMilliseconds() const override {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return ToLocal(now.tv_sec, static_cast<int>(now.tv_nsec / 1'000'000));
  }

  LocalDateTime LocalDateAndTime() const override { return ToLocal(std::time(nullptr), 0); }

  std::uint64_t MonotonicMilliseconds() const override {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
           static_cast<std::uint64_t>(now.tv_nsec / 1'000'000);
  }
};

}  // namespace

const Clock& SystemClock() {
  static const SystemClockImpl clock;
  return clock;
}

}  // namespace shengxia::platform
