#pragma once

#include <cstddef>
#include <vector>

#include "platform/clock/clock.h"

namespace shengxia::testing {

// A clock that answers from a script: each reading of either kind takes the
// next entry (the last one repeats), so a test can make the second turn
// between two readings.
class ScriptedClock final : public platform::Clock {
 public:
  explicit ScriptedClock(std::vector<platform::LocalDateTime> readings)
      : readings_(std::move(readings)) {}

  platform::LocalDateTime LocalTimeWithMilliseconds() const override { return Next(); }

  platform::LocalDateTime LocalDateAndTime() const override {
    platform::LocalDateTime reading = Next();
    reading.millisecond = 0;
    return reading;
  }

  std::uint64_t MonotonicMilliseconds() const override { return monotonic_ += 1; }

 private:
  platform::LocalDateTime Next() const {
    const platform::LocalDateTime reading = readings_.at(next_);
    if (next_ + 1 < readings_.size()) {
      ++next_;
    }
    return reading;
  }

  std::vector<platform::LocalDateTime> readings_;
  mutable std::size_t next_ = 0;
  mutable std::uint64_t monotonic_ = 0;
};

}  // namespace shengxia::testing
