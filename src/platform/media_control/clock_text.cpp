/*
 * Formats a number of seconds as zero-padded minutes and seconds, then widens the ASCII result to
 * UTF-16.
 */
#include "platform/media_control/clock_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace shengxia::platform {

std::u16string ClockText(double seconds) {
  // Ten million minutes is far beyond any media; it keeps the cast defined.
  constexpr double kLimit = 600'000'000.0;
  // NaN, infinities, zero and negatives become 0; other values are capped and then floored, so
  // 3725.9 gives 3725, which prints as 62 and 05.
  const double whole = std::isfinite(seconds) && seconds > 0 ? std::floor(std::min(seconds, kLimit))
                                                             : 0.0;
  const auto total = static_cast<std::int64_t>(whole);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", static_cast<long long>(total / 60),
                static_cast<long long>(total % 60));
  std::u16string text;
  // The buffer holds only digits and a colon, so each byte widens to one UTF-16 unit.
  for (const char* c = buffer; *c != '\0'; ++c) text.push_back(static_cast<char16_t>(*c));
  return text;
}

}  // namespace shengxia::platform
