#include "platform/automation/ref_counted.h"

namespace shengxia::platform {

std::uint32_t RefCounted::AddRef() const noexcept {
  return count_.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::uint32_t RefCounted::Release() const noexcept {
  // acq_rel: every write made through other references happens before the
  // delete that the last one performs.
  const std::uint32_t remaining = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (remaining == 0) delete this;
  return remaining;
}

std::uint32_t RefCounted::RefCount() const noexcept {
  return count_.load(std::memory_order_relaxed);
}

}  // namespace shengxia::platform
