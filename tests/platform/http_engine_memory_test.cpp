// Measures what the engine allocates while it receives a large body. To
// see every allocation this program replaces the global operator new and
// delete, which is why it is a test program of its own.
#include "platform/http_engine/http_engine.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <malloc.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include "test_support/loopback_server.h"

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};
// Bytes handed out in blocks of a mebibyte or more, freed or not.
std::atomic<std::size_t> large_block_bytes{0};

void* CountedAllocate(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) {
    return nullptr;
  }
  const std::size_t live = live_bytes.fetch_add(malloc_usable_size(block)) + malloc_usable_size(block);
  if (size >= (std::size_t{1} << 20)) {
    large_block_bytes += size;
  }
  std::size_t peak = peak_bytes.load();
  while (live > peak && !peak_bytes.compare_exchange_weak(peak, live)) {
  }
  return block;
}

void CountedFree(void* block) {
  if (block != nullptr) {
    live_bytes.fetch_sub(malloc_usable_size(block));
    std::free(block);
  }
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* block = CountedAllocate(size)) {
    return block;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocate(size);
}
void operator delete(void* block) noexcept { CountedFree(block); }
void operator delete[](void* block) noexcept { CountedFree(block); }
void operator delete(void* block, std::size_t) noexcept { CountedFree(block); }
void operator delete[](void* block, std::size_t) noexcept { CountedFree(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { CountedFree(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { CountedFree(block); }

namespace shengxia::platform {
namespace {

// 64 MiB and a little more: a buffer grown by doubling would reach 128 MiB
// and, while moving, hold three times the body.
constexpr std::size_t kBodySize = (std::size_t{64} << 20) + (std::size_t{1} << 20);

std::uint8_t PatternAt(std::size_t offset) {
  return static_cast<std::uint8_t>(offset * 7 + offset / 4093);
}

TEST(HttpEngineMemory, LargeBodyArrivesWholeWithoutWastefulBuffers) {
  testing::LoopbackServer server;
  server.server().Get("/large", [](const httplib::Request&, httplib::Response& res) {
    // Produced piece by piece, so that the server holds little of it.
    res.set_content_provider(
        kBodySize, "application/octet-stream",
        [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          std::string piece(std::min<std::size_t>(length, 256 * 1024), '\0');
          for (std::size_t i = 0; i < piece.size(); ++i) {
            piece[i] = static_cast<char>(PatternAt(offset + i));
          }
          return sink.write(piece.data(), piece.size());
        });
  });
  ASSERT_TRUE(server.Start());

  HttpEngine engine;
  ASSERT_TRUE(engine.Open("GET", server.Url("/large"), false));
  const std::size_t baseline = live_bytes.load();
  peak_bytes.store(baseline);
  large_block_bytes.store(0);

  ASSERT_TRUE(engine.Send()) << LastHttpEngineError();
  const std::size_t allocated_while_receiving = large_block_bytes.load();
  const Bytes body = engine.ResponseBody();
  const std::size_t peak = peak_bytes.load() - baseline;

  ASSERT_EQ(body.size(), kBodySize);
  std::size_t first_wrong = kBodySize;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != PatternAt(i)) {
      first_wrong = i;
      break;
    }
  }
  EXPECT_EQ(first_wrong, kBodySize) << "the body differs from the sent one at this offset";
  // One buffer of the announced length, not a series of ever larger ones.
  EXPECT_LT(allocated_while_receiving, kBodySize * 11 / 10)
      << (allocated_while_receiving >> 20) << " MiB in large blocks";
  // The engine's buffer plus the copy ResponseBody hands out.
  EXPECT_LT(peak, kBodySize * 5 / 2) << "peak " << (peak >> 20) << " MiB";
}

}  // namespace
}  // namespace shengxia::platform
