/*
 * Turns a busy answer into a wait before the next try. IsBusyStatus picks the statuses that count,
 * ParseRetryAfter reads a Retry-After value as seconds or as an HTTP date relative to a given
 * `now`, and BusyRetryWait combines the try count, that value, the time already waited and a
 * jitter into the next wait or none. The caller keeps the tries and the waiting so far.
 */
#include "synthesis/busy_retry.h"

#include <charconv>
#include <cstdint>
#include <ctime>
#include <string>

namespace shengxia::synthesis {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// An IMF-fixdate, the form HTTP dates are sent in.
std::optional<std::chrono::system_clock::time_point> ParseHttpDate(std::string_view value) {
  const std::string text(value);
  std::tm parts{};
  // The whole value must match this form; any trailing text makes strptime's end point at a
  // non-NUL and the date is refused. timegm reads the parts as UTC.
  const char* end = ::strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
  if (end == nullptr || *end != '\0') return std::nullopt;
  const std::time_t seconds = ::timegm(&parts);
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return std::chrono::system_clock::from_time_t(seconds);
}

}  // namespace

bool IsBusyStatus(int status) { return status == 503 || status == 429; }

std::optional<std::chrono::milliseconds> ParseRetryAfter(
    std::string_view value, std::chrono::system_clock::time_point now) {
  value = TrimBlanks(value);
  if (value.empty()) return std::nullopt;
  // Only digits count as delta seconds; anything else, signs included, is tried as a date.
  if (value.find_first_not_of("0123456789") == std::string_view::npos) {
    std::uint64_t seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // Anything beyond a day is as good as "not now" for this purpose.
    constexpr std::uint64_t kDay = 86400;
    // Example: "999999999999999999999" overflows and becomes 86400 s; BusyRetryWait then finds it
    // longer than the 30 s bound and stops.
    if (error == std::errc::result_out_of_range || (error == std::errc() && seconds > kDay)) {
      seconds = kDay;
    } else if (error != std::errc() || end != value.data() + value.size()) {
      return std::nullopt;
    }
    return std::chrono::milliseconds(seconds * 1000);
  }
  const std::optional<std::chrono::system_clock::time_point> date = ParseHttpDate(value);
  if (!date) return std::nullopt;
  if (*date <= now) return std::chrono::milliseconds::zero();
  // Rounding up keeps a date 0.4 ms ahead from becoming a zero wait.
  return std::chrono::ceil<std::chrono::milliseconds>(*date - now);
}

std::optional<std::chrono::milliseconds> BusyRetryWait(
    int tries, std::optional<std::chrono::milliseconds> retry_after,
    std::chrono::milliseconds waited, double jitter) {
  // tries reaching 5 means the fifth and last try has been made.
  if (tries < 1 || tries >= kMostBusyTries || waited >= kMostBusyWaiting) return std::nullopt;
  const std::chrono::milliseconds left = kMostBusyWaiting - waited;
  if (retry_after) {
    if (*retry_after > left) return std::nullopt;
    return *retry_after;
  }
  // Example: tries 3 gives 500 × 4 = 2000 ms; jitter 0.5 scales it by 0.75 to 1500 ms, and jitter
  // 0 halves it.
  const std::chrono::milliseconds doubled = kFirstBusyWait * (1 << (tries - 1));
  const auto wait = std::chrono::milliseconds(
      static_cast<std::int64_t>(static_cast<double>(doubled.count()) * (0.5 + jitter / 2)));
  // Example: with 29000 ms already waited, at most 1000 ms is returned.
  return std::min(wait, left);
}

}  // namespace shengxia::synthesis
