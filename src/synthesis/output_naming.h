#pragma once

#include <cstdint>
#include <string>

#include "platform/clock/clock.h"

namespace shengxia::synthesis {

// Seconds from 1970-01-01 08:00:00 to `moment`, both taken as local
// wall-clock values without any time-zone conversion (on a clock that runs
// on UTC+8 this is the Unix time). Negative before that origin.
std::int64_t SecondsSinceNamingOrigin(const platform::LocalDateTime& moment);

// The timestamp file name: SecondsSinceNamingOrigin of the local date and
// time, followed by the three-digit millisecond field (leading zeros kept).
// The milliseconds are read first and the seconds second, as two readings,
// so a second that turns in between pairs the new second with the old
// milliseconds. 2020-09-25 19:18:43.007 gives "1601032723007".
// Thread-safe.
std::string MakeDefaultFileName(const platform::Clock& clock = platform::SystemClock());

}  // namespace shengxia::synthesis
