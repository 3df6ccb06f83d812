/*
 * Lends pooled HTTP request objects: Acquire reuses an idle one or makes and initialises a new one
 * outside the lock, and a Lease returns it when destroyed. Cancel interrupts every engine made so
 * far and wakes Pause; one mutex guards the idle list, engine handles, count and cancel flag.
 */
#include "synthesis/request_pool.h"

#include <optional>
#include <utility>

namespace shengxia::synthesis {

RequestPool::Lease::Lease(RequestPool& pool, std::unique_ptr<http::HttpRequest> request)
    : pool_(&pool), request_(std::move(request)) {}

RequestPool::Lease::Lease(Lease&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)), request_(std::move(other.request_)) {}

RequestPool::Lease::~Lease() {
  // A moved-from lease has a null pool and returns nothing.
  if (pool_ != nullptr && request_) pool_->Return(std::move(request_));
}

RequestPool::Lease RequestPool::Acquire() {
  {
    const std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      std::unique_ptr<http::HttpRequest> request = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(request));
    }
  }
  // Made without the lock held, so a slow Initialize does not hold up other leases or Cancel.
  auto request = std::make_unique<http::HttpRequest>();
  request->Initialize();
  std::optional<platform::HttpEngine> engine = request->ComObject();
  const std::lock_guard lock(mutex_);
  ++made_;
  if (engine) {
    // An object made after Cancel is interrupted at once, so later requests also end as aborted.
    if (cancelled_) engine->Interrupt();
    engines_.push_back(std::move(*engine));
  }
  return Lease(*this, std::move(request));
}

void RequestPool::Cancel() {
  {
    const std::lock_guard lock(mutex_);
    cancelled_ = true;
    for (platform::HttpEngine& engine : engines_) engine.Interrupt();
  }
  cancelled_changed_.notify_all();
}

bool RequestPool::cancelled() const {
  const std::lock_guard lock(mutex_);
  return cancelled_;
}

bool RequestPool::Pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  return !cancelled_changed_.wait_for(lock, duration, [this] { return cancelled_; });
}

std::size_t RequestPool::size() const {
  const std::lock_guard lock(mutex_);
  return made_;
}

void RequestPool::Return(std::unique_ptr<http::HttpRequest> request) {
  const std::lock_guard lock(mutex_);
  idle_.push_back(std::move(request));
}

}  // namespace shengxia::synthesis
