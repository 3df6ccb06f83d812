#pragma once

#include <cstddef>
#include <optional>

// The process heap as the document library uses it: every block of a
// document's pool and every temporary buffer comes through here, so that
// tests can make the heap fail on purpose.
namespace shengxia::json::heap {

// Zero-filled memory of `size` bytes, or nullptr. Thread-safe.
void* AllocateZeroed(std::size_t size);
// Grows or shrinks memory from AllocateZeroed (new bytes are not zeroed);
// nullptr on failure, the old memory then stays valid.
void* Reallocate(void* memory, std::size_t size);
void Free(void* memory);

// Pool blocks. Released blocks of up to kCachedBlockLimit bytes are kept,
// zeroed, for the next pool instead of going back to the system, so that a
// program that parses one document after another does not pay for fresh
// pages every time. `dirty_bytes` says how much of a released block may be
// non-zero. Thread-safe.
inline constexpr std::size_t kCachedBlockLimit = 20 * 4096;
void* AllocateBlock(std::size_t size);
void FreeBlock(void* block, std::size_t size, std::size_t dirty_bytes);

// Test hook: after `successes` more successful allocations every further
// allocation fails, until the countdown is cleared with std::nullopt.
// Process-wide.
void FailAfter(std::optional<long> successes);

}  // namespace shengxia::json::heap
