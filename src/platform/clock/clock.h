#pragma once

#include <cstdint>

// The clock behind time-based names and time-outs. Callers take a Clock&
// so that tests can supply fixed or scripted times.
namespace shengxia::platform {

// A local wall-clock reading, fields as people write them.
struct LocalDateTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;  // 0..999; always 0 in whole-second readings

  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

class Clock {
 public:
  virtual ~Clock() = default;

  // The local time with its millisecond field.
  virtual LocalDateTime LocalTimeWithMilliseconds() const = 0;
  // The local date and time to the whole second.
  virtual LocalDateTime LocalDateAndTime() const = 0;
  // Milliseconds since an arbitrary fixed point; never goes backwards.
  virtual std::uint64_t MonotonicMilliseconds() const = 0;
};

// The system's clock, in the process's time zone. Thread-safe.
const Clock& SystemClock();

}  // namespace shengxia::platform
