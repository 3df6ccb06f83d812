#pragma once

#include <cstdint>

#include "json/node_pool.h"

namespace shengxia::json {

// A growable array of pointers in a pool: array elements, an object's
// member order, parsed path segments. Capacity starts at 8 and grows to
// capacity * 2 + 1.
struct PointerList {
  NodePool* pool;
  std::int32_t count;
  void** items;
  std::int32_t capacity;

  static constexpr std::int32_t kInitialCapacity = 8;

  // A new empty list, or nullptr.
  static PointerList* Create(NodePool* pool);

  // The new item's index, or -1 when growing failed.
  std::int32_t Append(void* item);
  // The item at `index`, or nullptr outside 0..count-1.
  void* Get(std::int32_t index) const;
  // -1 when `index` is outside 0..count or growing failed; else `index`.
  std::int32_t Insert(std::int32_t index, void* item);
  bool Set(std::int32_t index, void* item);
  bool RemoveAt(std::int32_t index);
  bool Remove(const void* item);
  bool Replace(const void* old_item, void* new_item);
  std::int32_t IndexOf(const void* item) const;  // -1 when absent
  void Clear();
  // Returns the item array and the list to the pool.
  void Release();

 private:
  bool Grow();
};

}  // namespace shengxia::json
