/*
 * Decides when one transfer must stop. Start resets all state, LimitTotal sets an absolute
 * deadline, OnRequestStarting opens each request of a redirect chain, OnProgress and OnReceived
 * advance the send and receive idle clocks, and Check turns the first limit crossed into a lasting
 * StopReason. TimeToNextDeadline tells the caller how long it may wait before Check could answer
 * differently.
 */
#include "platform/http_engine/progress_watch.h"

#include <algorithm>

namespace shengxia::platform::http_engine_internal {

using std::chrono::milliseconds;

void ProgressWatch::Start(IdleLimits limits, std::int64_t body_size) {
  limits_ = limits;
  body_size_ = body_size;
  requests_started_ = 0;
  stopped_ = StopReason::kNone;
  requesting_ = false;
  upload_done_ = false;
  upload_now_ = 0;
  download_now_ = 0;
  deadline_.reset();
}

// Replaces any earlier deadline; a zero or negative limit leaves none, so only the idle limits and
// aborts remain.
void ProgressWatch::LimitTotal(milliseconds limit, TimePoint now) {
  deadline_.reset();
  if (limit > milliseconds::zero()) {
    deadline_ = now + limit;
  }
}

// Both idle clocks restart here, and the counters go back to 0 so the new request's first progress
// report counts as movement.
void ProgressWatch::OnRequestStarting(TimePoint now) {
  ++requests_started_;
  requesting_ = true;
  upload_done_ = false;
  upload_now_ = 0;
  download_now_ = 0;
  last_send_ = now;
  last_receive_ = now;
}

void ProgressWatch::OnReceived(TimePoint now) { last_receive_ = now; }

void ProgressWatch::OnProgress(TimePoint now, std::int64_t upload_total, std::int64_t upload_now,
                               std::int64_t download_now) {
  // Reports before any request has started are ignored.
  if (!requesting_) {
    return;
  }
  if (upload_now != upload_now_) {
    upload_now_ = upload_now;
    last_send_ = now;
  }
  if (download_now != download_now_) {
    download_now_ = download_now;
    last_receive_ = now;
  }
  // A redirect may turn the request into one without a body, so only the
  // first request of a chain is known to carry one before libcurl says so.
  const bool body_expected = requests_started_ == 1 && body_size_ > 0;
  // With body_size 10 on the first request and upload_total still 0, the upload is not done yet;
  // with body_size 0, or on a redirected second request, it counts as done at once.
  const bool upload_done =
      upload_total > 0 ? upload_now >= upload_total : !body_expected;
  if (upload_done && !upload_done_) {
    // The wait for the answer begins once the whole request is out.
    upload_done_ = true;
    // From here the receive limit applies, timed from the moment the request finished going out.
    last_receive_ = now;
  }
}

// Once set, the reason sticks; an abort wins over the total deadline, which wins over the idle
// limits.
StopReason ProgressWatch::Check(TimePoint now) {
  if (stopped_ != StopReason::kNone) {
    return stopped_;
  }
  if (abort_requested_.load(std::memory_order_relaxed)) {
    stopped_ = StopReason::kAborted;
  } else if (deadline_ && now >= *deadline_) {
    stopped_ = StopReason::kTotalTime;
  } else if (requesting_ && !upload_done_) {
    if (limits_.send > milliseconds::zero() && now - last_send_ >= limits_.send) {
      stopped_ = StopReason::kSendIdle;
    }
  } else if (requesting_) {
    if (limits_.receive > milliseconds::zero() && now - last_receive_ >= limits_.receive) {
      stopped_ = StopReason::kReceiveIdle;
    }
  }
  return stopped_;
}

std::optional<milliseconds> ProgressWatch::TimeToNextDeadline(TimePoint now) const {
  std::optional<TimePoint> next = deadline_;
  // The send limit applies until the upload is done, the receive limit after it.
  const milliseconds limit = upload_done_ ? limits_.receive : limits_.send;
  if (requesting_ && limit > milliseconds::zero()) {
    const TimePoint idle_deadline = (upload_done_ ? last_receive_ : last_send_) + limit;
    next = next ? std::min(*next, idle_deadline) : idle_deadline;
  }
  if (!next) {
    return std::nullopt;
  }
  // With a deadline 40 s away and the receive clock 10 s into a 30 s limit, this gives 20000 ms;
  // ceil keeps the caller from waking just short of it, and a passed deadline gives 0.
  return std::max(milliseconds::zero(), std::chrono::ceil<milliseconds>(*next - now));
}

}  // namespace shengxia::platform::http_engine_internal
