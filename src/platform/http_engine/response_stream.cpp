#include "platform/http_engine/http_engine.h"

#include <algorithm>
#include <utility>

namespace shengxia::platform {

ResponseStream::ResponseStream(Bytes body)
    : body_(std::make_shared<const Bytes>(std::move(body))) {}

ResponseStream::ResponseStream(std::shared_ptr<const Bytes> body) : body_(std::move(body)) {}

Bytes ResponseStream::Read(std::size_t count) {
  const std::size_t available = size() - position_;
  const std::size_t taken = std::min(count, available);
  if (taken == 0) {
    return {};
  }
  const auto first = body_->begin() + static_cast<std::ptrdiff_t>(position_);
  position_ += taken;
  return Bytes(first, first + static_cast<std::ptrdiff_t>(taken));
}

std::size_t ResponseStream::size() const { return body_ ? body_->size() : 0; }

}  // namespace shengxia::platform
