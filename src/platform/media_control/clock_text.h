#pragma once

#include <string>

// "mm:ss" for a number of seconds (rounded down, negative and non-finite
// values as 0); minutes go past 59 rather than adding hours: 3725 s gives
// "62:05".
namespace shengxia::platform {

std::u16string ClockText(double seconds);

}  // namespace shengxia::platform
