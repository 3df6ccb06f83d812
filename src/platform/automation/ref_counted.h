#pragma once

#include <atomic>
#include <cstdint>

// The counter behind ComRef: an object that lives as long as someone holds a
// reference to it. The count starts at 0; the first ComRef takes it to 1 and
// the Release that takes it back to 0 deletes the object, so such objects are
// always created with `new` (see MakeComRef) and never on the stack.
//
// AddRef and Release are thread-safe; everything else about a counted object
// is its own business.
namespace shengxia::platform {

class RefCounted {
 public:
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

  // Both return the count after the change, as their COM namesakes do.
  std::uint32_t AddRef() const noexcept;
  std::uint32_t Release() const noexcept;
  // For diagnostics and tests only: the count can change at any moment.
  std::uint32_t RefCount() const noexcept;

 protected:
  RefCounted() = default;
  virtual ~RefCounted() = default;

 private:
  mutable std::atomic<std::uint32_t> count_{0};
};

}  // namespace shengxia::platform
