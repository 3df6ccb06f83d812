#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

// NodePool: the region allocator behind one JSON document.
//
// Memory comes from the heap in blocks of at least two 4096-byte pages.
// Small requests are bump allocations inside a block; a block is recycled
// whole (rewound and zeroed) once every allocation in it was released, and
// blocks go back to the heap only when the pool is destroyed. Requests of 21
// pages or more get a block of their own (size class 0). Every allocation is
// zero-filled.
//
// Blocks with at least `threshold` free bytes wait in the bucket of their
// size class (pages - 1); fuller blocks sit in the full list.
//
// Allocate, Release and Destroy are serialized by the pool's own mutex, so
// a pool may be used from several threads; pools share nothing.
namespace shengxia::json {

class NodePool {
 public:
  static constexpr int kBucketCount = 20;
  static constexpr std::size_t kPageSize = 4096;
  static constexpr std::size_t kMinimumBlockSize = 2 * kPageSize;
  static constexpr std::size_t kDefaultThreshold = 64;

  // A new pool, or nullptr when the heap refuses. threshold <= 0 means 64.
  static NodePool* Create(long threshold = 0);
  // Returns every block and the pool itself to the heap. Null is ignored.
  static void Destroy(NodePool* pool);

  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;

  // `size` zero-filled bytes aligned for any of the library's records, or
  // nullptr when the heap refuses.
  void* Allocate(std::size_t size);
  // Returns one allocation of this pool. Null is ignored.
  void Release(void* memory);

  // Read-only view of the blocks, for tests and measurements.
  struct BlockInfo {
    int size_class;
    std::size_t block_size;  // bytes taken from the heap
    std::size_t capacity;    // usable bytes
    std::size_t used;        // bytes between the start of the usable area and the bump
    std::size_t live;        // bytes of live allocations, headers included
    bool in_full_list;
    const void* usable_start;
  };
  std::vector<BlockInfo> Blocks() const;
  // Bytes taken from the heap for blocks.
  std::size_t HeapBytes() const;

  // Bytes one allocation of `size` occupies in its block (header included).
  static std::size_t Footprint(std::size_t size);
  // The size requested for an allocation of a pool (lock-free: it never
  // changes while the allocation lives).
  static std::size_t AllocationSize(const void* memory);

 private:
  struct Block;
  struct AllocationHeader;

  explicit NodePool(std::size_t threshold) : threshold_(threshold) {}
  ~NodePool() = default;

  static void Unlink(Block* block);
  static void PushFront(Block*& head, Block* block);
  void* PlaceIn(Block* block, std::size_t size);
  Block* NewBlock(std::size_t block_size, int size_class);

  mutable std::mutex mutex_;
  Block* buckets_[kBucketCount] = {};
  Block* full_list_ = nullptr;
  std::size_t threshold_;
};

// Creates a zero-initialized T in `pool` (nullptr on failure). Only for the
// library's plain records, which the pool never destroys.
template <typename T>
T* PoolNew(NodePool* pool) {
  void* memory = pool->Allocate(sizeof(T));
  return memory ? ::new (memory) T() : nullptr;
}

}  // namespace shengxia::json
