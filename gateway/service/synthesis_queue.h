#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "gateway/service/tts_request.h"

// Runs synthesis jobs one at a time on a thread of its own (the speech engine
// is not thread-safe) while any number of connections wait for their turn.
// At most `capacity` jobs wait; Submit refuses more, so that an overloaded
// gateway answers "busy" at once instead of piling up connections.
namespace shengxia::gateway {

class SynthesisQueue {
 public:
  // Audio bytes, or nothing when synthesis failed.
  using Result = std::optional<std::string>;
  using Synthesizer = std::function<Result(const TtsRequest&)>;

  SynthesisQueue(Synthesizer synthesize, std::size_t capacity);
  SynthesisQueue(const SynthesisQueue&) = delete;
  SynthesisQueue& operator=(const SynthesisQueue&) = delete;
  // Stop, then wait for the job under way.
  ~SynthesisQueue();

  // The future result of `request`; nullopt when `capacity` jobs are already
  // waiting or the queue was stopped.
  std::optional<std::future<Result>> Submit(TtsRequest request);

  // Refuses new jobs and answers the waiting ones with "failed"; the job under
  // way finishes. Idempotent.
  void Stop();

  std::size_t waiting() const;

 private:
  struct Job {
    TtsRequest request;
    std::promise<Result> promise;
  };

  void Work();

  Synthesizer synthesize_;
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace shengxia::gateway
