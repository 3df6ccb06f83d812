/*
 * Routes every allocation of the document library through one countdown that can make it fail.
 * Released pool blocks of whole pages go onto a mutex-guarded free list per page count instead of
 * back to the system. FreeBlock zeroes a block's dirty prefix before caching it, so AllocateBlock
 * can hand a cached block out as zero-filled, just like calloc. The countdown is process-wide and
 * uses relaxed atomics, and Free never counts against it.
 */
#include "json/heap.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace shengxia::json::heap {
namespace {

constexpr long kNoFailure = -1;
std::atomic<long> g_successes_left{kNoFailure};

// True when the injected countdown says this allocation must fail.
bool InjectedFailure() {
  long left = g_successes_left.load(std::memory_order_relaxed);
  while (left != kNoFailure) {
    // At zero the counter is left unchanged, so every later allocation also fails until FailAfter
    // clears it. For example, FailAfter(2) lets two allocations through and fails the third.
    if (left == 0) {
      return true;
    }
    // A failed exchange reloads `left`, so a concurrent decrement or reset is seen on the next
    // pass.
    if (g_successes_left.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
      return false;
    }
  }
  return false;
}

// Released pool blocks by page count, linked through their first word.
class BlockCache {
 public:
  static constexpr std::size_t kPage = 4096;
  static constexpr std::size_t kMaxCachedBytes = 64u << 20;

  void* Take(std::size_t size) {
    if (!Cacheable(size)) return nullptr;
    const std::lock_guard lock(mutex_);
    void*& head = heads_[size / kPage];
    void* block = head;
    if (block != nullptr) {
      // A cached block's first word links to the next block. It is copied out and then zeroed,
      // which leaves the whole block zero.
      std::memcpy(&head, block, sizeof(void*));
      std::memset(block, 0, sizeof(void*));
      cached_bytes_ -= size;
    }
    return block;
  }

  // Keeps a zeroed block; false when it does not fit the cache.
  bool Keep(void* block, std::size_t size) {
    if (!Cacheable(size)) return false;
    const std::lock_guard lock(mutex_);
    // Total cached bytes stay at or below 64 MiB. A block that would go over is refused, and
    // FreeBlock then frees it.
    if (cached_bytes_ + size > kMaxCachedBytes) return false;
    void*& head = heads_[size / kPage];
    std::memcpy(block, &head, sizeof(void*));
    head = block;
    cached_bytes_ += size;
    return true;
  }

 private:
  static bool Cacheable(std::size_t size) {
    // Only page multiples from two pages up to kCachedBlockLimit are accepted, which keeps size /
    // kPage within heads_ (index 2 to 20).
    return size % kPage == 0 && size >= 2 * kPage && size <= kCachedBlockLimit;
  }

  std::mutex mutex_;
  void* heads_[kCachedBlockLimit / kPage + 1] = {};
  std::size_t cached_bytes_ = 0;
};

// Never destroyed: pools may release blocks during static destruction.
BlockCache& Cache() {
  static BlockCache* const cache = new BlockCache();
  return *cache;
}

}  // namespace

void* AllocateBlock(std::size_t size) {
  if (InjectedFailure()) {
    return nullptr;
  }
  if (void* block = Cache().Take(size)) {
    return block;
  }
  return std::calloc(1, size);
}

void FreeBlock(void* block, std::size_t size, std::size_t dirty_bytes) {
  if (block == nullptr) {
    return;
  }
  if (size <= kCachedBlockLimit) {
    // A block that turns out not to be cacheable is zeroed here too and then freed.
    std::memset(block, 0, std::min(dirty_bytes, size));
    if (Cache().Keep(block, size)) {
      return;
    }
  }
  std::free(block);
}

void* AllocateZeroed(std::size_t size) {
  if (InjectedFailure()) {
    return nullptr;
  }
  // A zero size is raised to one byte, so a successful call still returns a real block.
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
  // A negative count is clamped to 0, so the very next allocation fails.
  g_successes_left.store(successes ? std::max(0L, *successes) : kNoFailure,
                         std::memory_order_relaxed);
}

}  // namespace shengxia::json::heap
