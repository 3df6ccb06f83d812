#pragma once

#include <concepts>
#include <cstddef>
#include <utility>

// ComRef<T>: an intrusive counted reference to an object that offers
// AddRef() and Release() (see RefCounted). Taking a pointer or copying adds a
// reference, reset() and the destructor release it, moving hands it over.
// An empty ComRef holds nothing; dereferencing it is the caller's error.
//
// One ComRef is not thread-safe; two ComRefs to one object may be used on
// two threads (the count is atomic).
namespace shengxia::platform {

template <typename T>
class ComRef {
 public:
  ComRef() noexcept = default;
  ComRef(std::nullptr_t) noexcept {}
  // Adds a reference to `object` (which may be null).
  explicit ComRef(T* object) noexcept : object_(object) {
    if (object_ != nullptr) object_->AddRef();
  }
  ComRef(const ComRef& other) noexcept : ComRef(other.object_) {}
  ComRef(ComRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  template <typename U>
    requires std::convertible_to<U*, T*>
  ComRef(const ComRef<U>& other) noexcept : ComRef(other.get()) {}
  template <typename U>
    requires std::convertible_to<U*, T*>
  ComRef(ComRef<U>&& other) noexcept : object_(other.Detach()) {}

  ComRef& operator=(ComRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }

  ~ComRef() { reset(); }

  // Releases the reference held, if any, and leaves the ComRef empty.
  void reset() noexcept {
    if (T* old = std::exchange(object_, nullptr); old != nullptr) old->Release();
  }

  // Gives up the reference without releasing it; the caller now owns it.
  [[nodiscard]] T* Detach() noexcept { return std::exchange(object_, nullptr); }

  T* get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  T& operator*() const noexcept { return *object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }

  friend bool operator==(const ComRef& a, const ComRef& b) noexcept {
    return a.object_ == b.object_;
  }

 private:
  T* object_ = nullptr;
};

// Creates a counted object and returns the first reference to it.
template <typename T, typename... Arguments>
ComRef<T> MakeComRef(Arguments&&... arguments) {
  return ComRef<T>(new T(std::forward<Arguments>(arguments)...));
}

}  // namespace shengxia::platform
