#include "gateway/service/synthesis_queue.h"

#include <utility>

namespace shengxia::gateway {

SynthesisQueue::SynthesisQueue(Synthesizer synthesize, std::size_t capacity)
    : synthesize_(std::move(synthesize)), capacity_(capacity), worker_([this] { Work(); }) {}

SynthesisQueue::~SynthesisQueue() {
  Stop();
  worker_.join();
}

std::optional<std::future<SynthesisQueue::Result>> SynthesisQueue::Submit(TtsRequest request) {
  std::future<Result> future;
  {
    const std::lock_guard lock(mutex_);
    if (stopping_ || jobs_.size() >= capacity_) return std::nullopt;
    jobs_.push_back({std::move(request), {}});
    future = jobs_.back().promise.get_future();
  }
  wake_.notify_one();
  return future;
}

void SynthesisQueue::Stop() {
  std::deque<Job> abandoned;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    abandoned.swap(jobs_);
  }
  wake_.notify_all();
  for (Job& job : abandoned) job.promise.set_value(std::nullopt);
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
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, nothing left
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job.promise.set_value(synthesize_(job.request));
  }
}

}  // namespace shengxia::gateway
