/*
 * A page-based bump allocator. Each allocation sits behind a small header that records its
 * distance from its block's start and its requested size, and each block keeps a running count of
 * the bytes still in use. Blocks with enough free space hang in buckets by size class. Blocks
 * whose free space falls below the threshold, and blocks made for oversized requests, go to the
 * full list. Release only lowers the in-use count; it rewinds a block and puts it back in its
 * bucket once that count reaches zero. All list changes happen under the pool's mutex.
 */
#include "json/node_pool.h"

#include <cstring>

#include "json/heap.h"

namespace shengxia::json {

struct NodePool::Block {
  Block* next;
  // back_link lets Unlink remove a block from whichever list holds it without searching, whether
  // the slot is a list head or another block's next.
  Block** back_link;  // the list slot that points to this block
  int size_class;
  std::size_t capacity;
  char* bump;
  char* end;
  std::size_t live;

  char* usable_start() { return reinterpret_cast<char*>(this) + sizeof(Block); }
  std::size_t free_space() const { return static_cast<std::size_t>(end - bump); }
};

// Kept small: every node, name and text carries one. The block is found by
// its distance from the header.
struct NodePool::AllocationHeader {
  // The 32-bit offset and size are why Allocate refuses requests near the 32-bit limit.
  std::uint32_t offset;  // bytes from the block's start to this header
  std::uint32_t size;    // the requested size

  NodePool::Block* block() {
    return reinterpret_cast<NodePool::Block*>(reinterpret_cast<char*>(this) - offset);
  }
};

namespace {

constexpr std::size_t kAlignment = 8;  // pointers, 64-bit integers, doubles

constexpr std::size_t RoundUp(std::size_t value, std::size_t unit) {
  // Example: RoundUp(13, 8) = 16.
  return (value + unit - 1) / unit * unit;
}

}  // namespace

// Example: Footprint(13) = 16 + 8 header bytes = 24.
std::size_t NodePool::Footprint(std::size_t size) {
  // Sizes are rounded so that every allocation stays aligned for pointers,
  // 64-bit integers and doubles.
  return RoundUp(size, kAlignment) + sizeof(AllocationHeader);
}

NodePool* NodePool::Create(long threshold) {
  void* memory = heap::AllocateZeroed(sizeof(NodePool));
  if (memory == nullptr) {
    return nullptr;
  }
  // A threshold of zero or less selects kDefaultThreshold.
  return ::new (memory) NodePool(threshold <= 0 ? kDefaultThreshold
                                                : static_cast<std::size_t>(threshold));
}

void NodePool::Destroy(NodePool* pool) {
  if (pool == nullptr) {
    return;
  }
  {
    const std::lock_guard lock(pool->mutex_);
    const auto free_list = [](Block* block) {
      while (block != nullptr) {
        Block* next = block->next;
        const std::size_t size = block->capacity + sizeof(Block);
        heap::FreeBlock(block, size, static_cast<std::size_t>(block->bump - reinterpret_cast<char*>(block)));
        block = next;
      }
    };
    // Every block is on one of these lists, the buckets or the full list, so walking all of them
    // reaches each block.
    for (Block* head : pool->buckets_) {
      free_list(head);
    }
    free_list(pool->full_list_);
  }
  // The destructor runs only after the lock scope ends, because the mutex is destroyed with the
  // pool.
  pool->~NodePool();
  heap::Free(pool);
}

void NodePool::Unlink(Block* block) {
  *block->back_link = block->next;
  if (block->next != nullptr) {
    block->next->back_link = block->back_link;
  }
  block->next = nullptr;
  block->back_link = nullptr;
}

void NodePool::PushFront(Block*& head, Block* block) {
  block->next = head;
  if (head != nullptr) {
    // The old head now hangs from the new block's next field, so its back_link must point there.
    head->back_link = &block->next;
  }
  head = block;
  block->back_link = &head;
}

void* NodePool::PlaceIn(Block* block, std::size_t size) {
  auto* header = reinterpret_cast<AllocationHeader*>(block->bump);
  // The offset is measured from the block's start, so header->block() can find the block from any
  // allocation.
  header->offset = static_cast<std::uint32_t>(block->bump - reinterpret_cast<char*>(block));
  header->size = static_cast<std::uint32_t>(size);
  const std::size_t footprint = Footprint(size);
  block->bump += footprint;
  block->live += footprint;
  return header + 1;
}

NodePool::Block* NodePool::NewBlock(std::size_t block_size, int size_class) {
  auto* block = static_cast<Block*>(heap::AllocateBlock(block_size));
  if (block == nullptr) {
    return nullptr;
  }
  block->size_class = size_class;
  block->capacity = block_size - sizeof(Block);
  block->bump = block->usable_start();
  block->end = reinterpret_cast<char*>(block) + block_size;
  return block;
}

void* NodePool::Allocate(std::size_t size) {
  const std::size_t footprint = Footprint(size);
  // Sizes are kept in 32 bits; a larger request is refused like a heap
  // failure.
  if (size > UINT32_MAX - sizeof(Block) - 2 * kPageSize) {
    return nullptr;
  }
  std::size_t block_size = RoundUp(size + sizeof(Block) + sizeof(AllocationHeader), kPageSize);
  block_size = RoundUp(std::max(block_size, kMinimumBlockSize), kPageSize);
  // If the rounded page count cannot hold the aligned footprint, one more page is added.
  if (block_size - sizeof(Block) < footprint) {
    block_size += kPageSize;  // the alignment padding did not fit
  }
  // A one-page block is class 0.
  const auto size_class = static_cast<int>(block_size / kPageSize - 1);

  const std::lock_guard lock(mutex_);
  // Classes below kBucketCount search their own bucket and every larger one, taking the first
  // block with more free space than the footprint.
  if (size_class < kBucketCount) {
    for (int bucket = size_class; bucket < kBucketCount; ++bucket) {
      for (Block* block = buckets_[bucket]; block != nullptr; block = block->next) {
        if (block->free_space() > footprint) {
          void* result = PlaceIn(block, size);
          // A block whose remaining space drops below threshold_ leaves the buckets, so later
          // searches skip it.
          if (block->free_space() < threshold_) {
            Unlink(block);
            PushFront(full_list_, block);
          }
          return result;
        }
      }
    }
    Block* block = NewBlock(block_size, size_class);
    if (block == nullptr) {
      return nullptr;
    }
    void* result = PlaceIn(block, size);
    PushFront(block->free_space() >= threshold_ ? buckets_[size_class] : full_list_, block);
    return result;
  }

  // Oversized requests reuse a class-0 block whose capacity fits, because an emptied oversized
  // block is filed under class 0; otherwise a new block goes straight to the full list.
  for (Block* block = buckets_[0]; block != nullptr; block = block->next) {
    if (block->capacity >= footprint) {
      Unlink(block);
      PushFront(full_list_, block);
      return PlaceIn(block, size);
    }
  }
  Block* block = NewBlock(block_size, 0);
  if (block == nullptr) {
    return nullptr;
  }
  PushFront(full_list_, block);
  return PlaceIn(block, size);
}

void NodePool::Release(void* memory) {
  if (memory == nullptr) {
    return;
  }
  const std::lock_guard lock(mutex_);
  auto* header = static_cast<AllocationHeader*>(memory) - 1;
  Block* block = header->block();
  // The same Footprint that PlaceIn added is taken off, recomputed from the stored size.
  block->live -= Footprint(header->size);
  if (block->live != 0) {
    return;
  }
  // Everything in the block is free: rewind, zero what was used, and make
  // the whole block available again.
  std::memset(block->usable_start(), 0, static_cast<std::size_t>(block->bump - block->usable_start()));
  block->bump = block->usable_start();
  Unlink(block);
  // An emptied block returns to the bucket of its class, even if it was on the full list.
  PushFront(buckets_[block->size_class], block);
}

// Reads only the header in front of the allocation and takes no lock.
std::size_t NodePool::AllocationSize(const void* memory) {
  return (static_cast<const AllocationHeader*>(memory) - 1)->size;
}

std::vector<NodePool::BlockInfo> NodePool::Blocks() const {
  const std::lock_guard lock(mutex_);
  std::vector<BlockInfo> blocks;
  const auto add_list = [&blocks](Block* block, bool full) {
    for (; block != nullptr; block = block->next) {
      blocks.push_back({block->size_class, block->capacity + sizeof(Block), block->capacity,
                        static_cast<std::size_t>(block->bump - block->usable_start()),
                        block->live, full, block->usable_start()});
    }
  };
  for (Block* head : buckets_) {
    add_list(head, false);
  }
  add_list(full_list_, true);
  return blocks;
}

// The total is the sum of whole block sizes, headers included, from one locked snapshot taken by
// Blocks().
std::size_t NodePool::HeapBytes() const {
  std::size_t total = 0;
  for (const BlockInfo& block : Blocks()) {
    total += block.block_size;
  }
  return total;
}

}  // namespace shengxia::json
