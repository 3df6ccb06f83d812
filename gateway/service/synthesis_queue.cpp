/*
 * Runs queued jobs on one worker thread, started in the constructor. The jobs wait in a deque
 * guarded by a single mutex. Submit appends a job and wakes the worker, Cancel removes a waiting
 * job, and Stop sets stopping_ and completes the removed jobs outside the lock. The worker clears
 * busy_ and signals idle_ before each wait, which lets WaitUntilIdle return.
 */
#include "gateway/service/synthesis_queue.h"

#include <algorithm>
#include <utility>

namespace shengxia::gateway {

SynthesisQueue::SynthesisQueue(Synthesizer synthesize, std::size_t capacity)
    : synthesize_(std::move(synthesize)), capacity_(capacity), worker_([this] { Work(); }) {}

SynthesisQueue::~SynthesisQueue() {
  Stop();
  worker_.join();
}

std::optional<SynthesisQueue::JobId> SynthesisQueue::Submit(TtsRequest request, Completion done) {
  JobId id = 0;
  {
    const std::lock_guard lock(mutex_);
    // Only waiting jobs count toward the capacity. With a capacity of 2, two jobs can wait while a
    // third is under way.
    if (stopping_ || jobs_.size() >= capacity_) return std::nullopt;
    id = next_id_++;
    jobs_.push_back({id, std::move(request), std::move(done)});
  }
  wake_.notify_one();
  return id;
}

bool SynthesisQueue::Cancel(JobId job) {
  const std::lock_guard lock(mutex_);
  const auto found =
      std::find_if(jobs_.begin(), jobs_.end(), [job](const Job& waiting) { return waiting.id == job; });
  if (found == jobs_.end()) return false;
  jobs_.erase(found);
  return true;
}

void SynthesisQueue::Stop() {
  std::deque<Job> abandoned;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    abandoned.swap(jobs_);
  }
  wake_.notify_all();
  // The completions run after the lock is released, so that other callers are not blocked while
  // they run.
  for (Job& job : abandoned) job.done(std::nullopt);
}

bool SynthesisQueue::WaitUntilIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, limit, [this] { return !busy_; });
}

std::size_t SynthesisQueue::waiting() const {
  const std::lock_guard lock(mutex_);
  return jobs_.size();
}

void SynthesisQueue::Work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      busy_ = false;
      idle_.notify_all();
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, nothing left
      job = std::move(jobs_.front());
      jobs_.pop_front();
      busy_ = true;
    }
    // Synthesis and completion run without the lock. busy_ stays true until the loop returns to
    // the wait.
    job.done(synthesize_(job.request));
  }
}

}  // namespace shengxia::gateway
