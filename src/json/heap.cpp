#include "json/heap.h"

#include <atomic>
#include <cstdlib>

namespace shengxia::json::heap {
namespace {

constexpr long kNoFailure = -1;
std::atomic<long> g_successes_left{kNoFailure};

// True when the injected countdown says this allocation must fail.
bool InjectedFailure() {
  long left = g_successes_left.load(std::memory_order_relaxed);
  while (left != kNoFailure) {
    if (left == 0) {
      return true;
    }
    if (g_successes_left.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
      return false;
    }
  }
  return false;
}

}  // namespace

void* AllocateZeroed(std::size_t size) {
  if (InjectedFailure()) {
    return nullptr;
  }
  return std::calloc(1, size == 0 ? 1 : size);
}

void* Reallocate(void* memory, std::size_t size) {
  if (InjectedFailure()) {
    return nullptr;
  }
  return std::realloc(memory, size == 0 ? 1 : size);
}

void Free(void* memory) { std::free(memory); }

void FailAfter(std::optional<long> successes) {
  g_successes_left.store(successes ? std::max(0L, *successes) : kNoFailure,
                         std::memory_order_relaxed);
}

}  // namespace shengxia::json::heap
