#pragma once

#include <chrono>
#include <optional>
#include <string_view>

// When a busy service (HTTP 503 or 429) is asked again: a few tries, the
// waits growing and honouring the service's Retry-After, within a bound on
// the waiting of one request. Pure functions, thread-safe.
namespace shengxia::synthesis {

// The most tries of one request, the first one included.
inline constexpr int kMostBusyTries = 5;
// The most one request waits between its tries, in all.
inline constexpr std::chrono::milliseconds kMostBusyWaiting{30000};
// The wait before the second try, doubled before each further one.
inline constexpr std::chrono::milliseconds kFirstBusyWait{500};

// Whether `status` says the service is busy rather than that the request
// is wrong: 503 (Service Unavailable) and 429 (Too Many Requests).
bool IsBusyStatus(int status);

// A Retry-After value: delta seconds ("120") or an HTTP date ("Wed, 21 Oct
// 2015 07:28:00 GMT", a date in the past giving zero). nullopt when it is
// neither.
std::optional<std::chrono::milliseconds> ParseRetryAfter(
    std::string_view value, std::chrono::system_clock::time_point now);

// The wait before the next try after `tries` busy answers (1 or more), the
// last one carrying `retry_after` (nullopt when it had none or an unreadable
// one), when `waited` has been spent waiting already. `jitter` in [0, 1)
// spreads the clients of one busy service apart: the wait is between half
// and all of the doubled one. nullopt when no further try is made: the
// tries are used up, or the wait would overrun kMostBusyWaiting (a
// Retry-After longer than what is left is not waited for at all).
std::optional<std::chrono::milliseconds> BusyRetryWait(
    int tries, std::optional<std::chrono::milliseconds> retry_after,
    std::chrono::milliseconds waited, double jitter);

}  // namespace shengxia::synthesis
