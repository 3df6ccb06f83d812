#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

// Decides when a transfer has to stop although libcurl would go on: the
// caller aborted it, it made no progress in the direction it is waiting
// on for longer than the caller allows, or it took longer in all than the
// caller allows. libcurl itself only offers limits on the whole transfer
// or on an average speed over whole seconds; this gives "nothing sent /
// nothing received for N ms" and "N ms in all" with millisecond precision,
// as long as it is asked often enough (the transfer loop wakes up in time
// for the next deadline).
//
// Every member except RequestAbort belongs to the thread running the
// transfer. RequestAbort is thread-safe.
namespace shengxia::platform::http_engine_internal {

enum class StopReason {
  kNone,
  kAborted,
  kSendIdle,     // the request body stopped moving
  kReceiveIdle,  // the answer did not come, or stopped coming
  kTotalTime,    // the whole transfer took too long
};

// Zero means no limit.
struct IdleLimits {
  std::chrono::milliseconds send{0};
  std::chrono::milliseconds receive{0};
};

class ProgressWatch {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Forgets the previous transfer, but not an abort asked for already.
  // `body_size` is the size of the request body (0 for none): libcurl may
  // report progress before it has announced that size.
  void Start(IdleLimits limits, std::int64_t body_size);
  const IdleLimits& limits() const { return limits_; }
  // Limits the whole transfer, from `now`, to `limit` (zero: no limit).
  // Call after Start, which forgets it.
  void LimitTotal(std::chrono::milliseconds limit, TimePoint now);

  // A connection is ready and a request (the first, or the next one of a
  // redirect chain) is about to be written. Until then only the connect
  // time-out, which libcurl enforces, applies.
  void OnRequestStarting(TimePoint now);
  // Response bytes (header or body) arrived.
  void OnReceived(TimePoint now);
  // libcurl's counters for the current request.
  void OnProgress(TimePoint now, std::int64_t upload_total, std::int64_t upload_now,
                  std::int64_t download_now);

  void RequestAbort() { abort_requested_.store(true, std::memory_order_relaxed); }
  // Drops an earlier abort, before a new transfer is started.
  void ClearAbort() { abort_requested_.store(false, std::memory_order_relaxed); }

  // Why the transfer has to stop now; kNone to let it go on. Once a reason
  // is given it is given again by every later call.
  StopReason Check(TimePoint now);
  // Time until the running idle limit or the total limit would expire;
  // nullopt when none runs.
  std::optional<std::chrono::milliseconds> TimeToNextDeadline(TimePoint now) const;

 private:
  IdleLimits limits_;
  std::atomic<bool> abort_requested_{false};
  StopReason stopped_ = StopReason::kNone;
  std::int64_t body_size_ = 0;
  int requests_started_ = 0;
  bool requesting_ = false;
  bool upload_done_ = false;
  std::int64_t upload_now_ = 0;
  std::int64_t download_now_ = 0;
  TimePoint last_send_{};
  TimePoint last_receive_{};
  std::optional<TimePoint> deadline_;  // of the whole transfer
};

}  // namespace shengxia::platform::http_engine_internal
