#pragma once

#include <cstddef>
#include <type_traits>

#include "json/heap.h"

namespace shengxia::json {

// A stack of plain records on the heap, for walks that must not recurse.
// Push reports a failed growth instead of throwing.
template <typename T>
class HeapStack {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  HeapStack() = default;
  HeapStack(const HeapStack&) = delete;
  HeapStack& operator=(const HeapStack&) = delete;
  ~HeapStack() { heap::Free(items_); }

  bool empty() const { return count_ == 0; }
  T& top() { return items_[count_ - 1]; }
  void pop() { --count_; }

  bool push(const T& item) {
    if (count_ == capacity_) {
      const std::size_t capacity = capacity_ == 0 ? 64 : capacity_ * 2;
      void* grown = heap::Reallocate(items_, capacity * sizeof(T));
      if (grown == nullptr) {
        return false;
      }
      items_ = static_cast<T*>(grown);
      capacity_ = capacity;
    }
    items_[count_++] = item;
    return true;
  }

 private:
  T* items_ = nullptr;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace shengxia::json
