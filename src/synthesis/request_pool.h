#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "http/http_request.h"

// The request objects of one run, kept from one request to the next so that
// the run's requests reuse their connections: a request in flight holds
// one, and gives it back for the next when it is done. There are never more
// objects, and so never more connections, than requests in flight at once.
// Thread-safe.
namespace shengxia::synthesis {

class RequestPool {
 public:
  // A request object lent to one request; back to the pool when it goes.
  class Lease {
   public:
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease();

    http::HttpRequest& request() { return *request_; }

   private:
    friend class RequestPool;
    Lease(RequestPool& pool, std::unique_ptr<http::HttpRequest> request);

    RequestPool* pool_;  // nullptr once moved from
    std::unique_ptr<http::HttpRequest> request_;
  };

  // An idle request object, or a new one (initialised) when all are lent.
  // Once the pool is cancelled, every request on it ends at once.
  Lease Acquire();

  // Request objects made so far: the most that were in flight at once.
  std::size_t size() const;

  // Ends every request under way on the pool's objects at once, and every
  // later one, as aborted; wakes Pause. From any thread: for stopping a run.
  void Cancel();
  bool cancelled() const;

  // Waits `duration`, or less when the pool is cancelled meanwhile: false
  // then.
  bool Pause(std::chrono::milliseconds duration);

 private:
  void Return(std::unique_ptr<http::HttpRequest> request);

  mutable std::mutex mutex_;
  std::condition_variable cancelled_changed_;
  std::vector<std::unique_ptr<http::HttpRequest>> idle_;
  // A handle on each object made, to interrupt its transfer from another
  // thread.
  std::vector<platform::HttpEngine> engines_;
  std::size_t made_ = 0;
  bool cancelled_ = false;
};

}  // namespace shengxia::synthesis
