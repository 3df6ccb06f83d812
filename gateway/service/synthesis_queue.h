#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "gateway/service/tts_request.h"

// Runs synthesis jobs one at a time on a thread of its own (the speech engine
// is not thread-safe) while any number of connections wait for their turn.
// At most `capacity` jobs wait; Submit refuses more, so that an overloaded
// gateway answers "busy" at once instead of piling up connections. A job
// whose client went away is cancelled and never synthesized. Thread-safe.
namespace shengxia::gateway {

class SynthesisQueue {
 public:
  // Audio bytes, or nothing when synthesis failed.
  using Result = std::optional<std::string>;
  using Synthesizer = std::function<Result(const TtsRequest&)>;
  // Receives a job's result: on the queue's thread once synthesized, or on
  // the thread that calls Stop (with nothing) for a job still waiting then.
  // Must not call back into the queue.
  using Completion = std::function<void(Result)>;
  using JobId = std::uint64_t;

  SynthesisQueue(Synthesizer synthesize, std::size_t capacity);
  SynthesisQueue(const SynthesisQueue&) = delete;
  SynthesisQueue& operator=(const SynthesisQueue&) = delete;
  // Stop, then wait for the job under way.
  ~SynthesisQueue();

  // Queues `request`; `done` receives its result. nullopt (and `done` is
  // never called) when `capacity` jobs are already waiting or the queue
  // was stopped.
  std::optional<JobId> Submit(TtsRequest request, Completion done);

  // Drops a job that is still waiting: it is never synthesized and its
  // completion is never called. True when it was waiting; false for a job
  // under way (it finishes and completes as usual) or one already done.
  bool Cancel(JobId job);

  // Refuses new jobs and completes the waiting ones with nothing; the job
  // under way finishes. Idempotent.
  void Stop();

  // Waits until no job is under way, for at most `limit`. True when idle.
  bool WaitUntilIdle(std::chrono::milliseconds limit);

  std::size_t waiting() const;

 private:
  struct Job {
    JobId id = 0;
    TtsRequest request;
    Completion done;
  };

  void Work();

  Synthesizer synthesize_;
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  JobId next_id_ = 1;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace shengxia::gateway
