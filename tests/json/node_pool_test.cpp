/*
 * Checks the block pool behind node allocation: how requests map to page-sized blocks and size
 * classes, placement one after another within a block, reuse of a block only once all of it is
 * released, reuse of released large blocks, zeroed memory and heap failure. Blocks() exposes each
 * block's size, class, used and live byte counts and list membership for the checks. PoolPtr wraps
 * a pool in unique_ptr so that Destroy runs when it goes out of scope.
 */
#include "json/node_pool.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "json/heap.h"

namespace shengxia::json {
namespace {

struct PoolDeleter {
  void operator()(NodePool* pool) const { NodePool::Destroy(pool); }
};
using PoolPtr = std::unique_ptr<NodePool, PoolDeleter>;

PoolPtr NewPool() { return PoolPtr(NodePool::Create()); }

bool AllZero(const void* memory, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(memory);
  return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

// Block sizes are whole 4096-byte pages, at least two: 9000 bytes need 3 pages (12288) and 100000
// need 25 (102400); size class 0 marks a large block.
TEST(NodePool, SizesBlocksInPagesWithAMinimumOfTwo) {
  struct Case {
    std::size_t request;
    std::size_t block_size;
    int size_class;
    bool in_full_list;
  } const cases[] = {
      {100, 8192, 1, false},
      {9000, 12288, 2, false},
      {8100, 8192, 1, true},  // leaves less than the threshold free
      {100000, 102400, 0, true},
  };
  for (const auto& c : cases) {
    const PoolPtr pool = NewPool();
    void* memory = pool->Allocate(c.request);
    ASSERT_NE(memory, nullptr);
    const auto blocks = pool->Blocks();
    ASSERT_EQ(blocks.size(), 1u) << c.request;
    EXPECT_EQ(blocks[0].block_size, c.block_size) << c.request;
    EXPECT_EQ(blocks[0].size_class, c.size_class) << c.request;
    // A block whose free remainder falls below the pool's threshold, as after 8100 bytes, goes
    // into the full list straight away.
    EXPECT_EQ(blocks[0].in_full_list, c.in_full_list) << c.request;
    EXPECT_TRUE(AllZero(memory, c.request));
  }
}

TEST(NodePool, FillsABlockBeforeTakingAnother) {
  const PoolPtr pool = NewPool();
  std::vector<void*> allocations;
  for (int i = 0; i < 50; ++i) allocations.push_back(pool->Allocate(100));
  EXPECT_EQ(pool->Blocks().size(), 1u);
  // Allocations are placed one after another and never overlap.
  for (std::size_t i = 1; i < allocations.size(); ++i) {
    // Each allocation starts Footprint(100) bytes after the previous one; 50 fit in one block and
    // the next 50 need a second.
    EXPECT_EQ(static_cast<char*>(allocations[i]) - static_cast<char*>(allocations[i - 1]),
              static_cast<std::ptrdiff_t>(NodePool::Footprint(100)));
  }
  for (int i = 0; i < 50; ++i) pool->Allocate(100);
  EXPECT_EQ(pool->Blocks().size(), 2u);
}

TEST(NodePool, RecyclesABlockOnlyWhenItIsEmpty) {
  const PoolPtr pool = NewPool();
  void* first = pool->Allocate(100);
  void* second = pool->Allocate(200);
  std::memset(first, 0xAB, 100);
  std::memset(second, 0xCD, 200);
  const std::size_t used = pool->Blocks()[0].used;

  // Releasing one allocation only lowers the block's live count; used stays put, so that space is
  // not handed out again while the other allocation is live.
  pool->Release(first);
  EXPECT_EQ(pool->Blocks()[0].used, used) << "space of a block in use is not reused";
  EXPECT_EQ(pool->Blocks()[0].live, NodePool::Footprint(200));

  pool->Release(second);
  const auto emptied = pool->Blocks()[0];
  EXPECT_EQ(emptied.used, 0u);
  EXPECT_EQ(emptied.live, 0u);
  // Once live reaches zero the block resets used to 0 and its usable bytes read as zero, so the
  // next request starts again at the first address.
  EXPECT_TRUE(AllZero(emptied.usable_start, emptied.capacity)) << "an emptied block reads as zeros";
  EXPECT_EQ(pool->Allocate(100), first) << "the emptied block serves the next request";
}

TEST(NodePool, KeepsAReleasedLargeBlockForTheNextLargeRequestThatFits) {
  const PoolPtr pool = NewPool();
  // A released large block stays as an empty class-0 block outside the full list, reused by any
  // large request it can hold.
  void* large = pool->Allocate(100000);
  pool->Release(large);
  auto blocks = pool->Blocks();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].size_class, 0);
  EXPECT_FALSE(blocks[0].in_full_list);

  EXPECT_EQ(pool->Allocate(90000), large) << "fits into the waiting block";
  EXPECT_EQ(pool->Blocks().size(), 1u);
  pool->Allocate(200000);
  EXPECT_EQ(pool->Blocks().size(), 2u) << "too large for any waiting block";
  pool->Allocate(100);
  EXPECT_EQ(pool->Blocks().size(), 3u) << "small requests never use large blocks";
}

TEST(NodePool, BlocksOfADestroyedPoolComeBackZeroed) {
  // Each round writes 0x5A over its allocations and destroys the pool, so the next round checks
  // that blocks come back zeroed.
  for (int round = 0; round < 3; ++round) {
    PoolPtr pool = NewPool();
    for (std::size_t size : {100u, 5000u, 9000u, 30000u}) {
      void* memory = pool->Allocate(size);
      ASSERT_NE(memory, nullptr);
      EXPECT_TRUE(AllZero(memory, size)) << "round " << round << " size " << size;
      std::memset(memory, 0x5A, size);
    }
    pool.reset();  // its blocks go to the cache, dirty
  }
}

TEST(NodePool, ReportsHeapFailureAsNull) {
  const PoolPtr pool = NewPool();
  // FailAfter(0) makes the next heap request fail; Allocate and Create both report it as null, and
  // clearing it restores allocation.
  heap::FailAfter(0);
  EXPECT_EQ(pool->Allocate(100), nullptr);
  EXPECT_EQ(NodePool::Create(), nullptr);
  heap::FailAfter(std::nullopt);
  EXPECT_NE(pool->Allocate(100), nullptr);
}

TEST(NodePool, IgnoresNullReleases) {
  const PoolPtr pool = NewPool();
  // Releasing or destroying null does nothing and creates no block.
  pool->Release(nullptr);
  NodePool::Destroy(nullptr);
  EXPECT_TRUE(pool->Blocks().empty());
}

}  // namespace
}  // namespace shengxia::json
