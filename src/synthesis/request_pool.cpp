#include "synthesis/request_pool.h"

#include <utility>

namespace shengxia::synthesis {

RequestPool::Lease::Lease(RequestPool& pool, std::unique_ptr<http::HttpRequest> request)
    : pool_(&pool), request_(std::move(request)) {}

RequestPool::Lease::Lease(Lease&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)), request_(std::move(other.request_)) {}

RequestPool::Lease::~Lease() {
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
    ++made_;
  }
  auto request = std::make_unique<http::HttpRequest>();
  request->Initialize();
  return Lease(*this, std::move(request));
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
