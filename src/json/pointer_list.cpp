/*
 * Keeps the list object and its item array as two separate pool allocations. Each call works on
 * the count items in the first slots of capacity, and growing replaces the array with a larger one
 * and releases the old one. Indexes are checked, so a bad index returns -1, false or nullptr.
 */
#include "json/pointer_list.h"

#include <cstring>

namespace shengxia::json {

PointerList* PointerList::Create(NodePool* pool) {
  // The pool zero-fills, so count starts at 0.
  auto* list = PoolNew<PointerList>(pool);
  if (list == nullptr) {
    return nullptr;
  }
  list->items = static_cast<void**>(pool->Allocate(kInitialCapacity * sizeof(void*)));
  if (list->items == nullptr) {
    // Without an array, the half-made list goes back to the pool.
    pool->Release(list);
    return nullptr;
  }
  list->pool = pool;
  list->capacity = kInitialCapacity;
  return list;
}

bool PointerList::Grow() {
  // Keeps capacity * 2 + 1 within INT32_MAX; capacities run 8, 17, 35, 71.
  if (capacity > (INT32_MAX - 1) / 2) {
    return false;
  }
  const std::int32_t new_capacity = capacity * 2 + 1;
  auto* new_items = static_cast<void**>(pool->Allocate(sizeof(void*) * new_capacity));
  if (new_items == nullptr) {
    return false;
  }
  if (count > 0) {
    std::memcpy(new_items, items, sizeof(void*) * count);
  }
  pool->Release(items);
  items = new_items;
  capacity = new_capacity;
  return true;
}

std::int32_t PointerList::Append(void* item) {
  if (count == capacity && !Grow()) {
    return -1;
  }
  items[count] = item;
  // Returns the slot the item took, then counts it.
  return count++;
}

void* PointerList::Get(std::int32_t index) const {
  return index >= 0 && index < count ? items[index] : nullptr;
}

std::int32_t PointerList::Insert(std::int32_t index, void* item) {
  if (index < 0 || index > count) {
    return -1;
  }
  if (count == capacity && !Grow()) {
    return -1;
  }
  // When index == count nothing moves and the call appends.
  std::memmove(items + index + 1, items + index, sizeof(void*) * (count - index));
  items[index] = item;
  ++count;
  return index;
}

bool PointerList::Set(std::int32_t index, void* item) {
  if (index < 0 || index >= count) {
    return false;
  }
  items[index] = item;
  return true;
}

bool PointerList::RemoveAt(std::int32_t index) {
  if (index < 0 || index >= count) {
    return false;
  }
  std::memmove(items + index, items + index + 1, sizeof(void*) * (count - index - 1));
  // The freed last slot is nulled so the slots past count stay null.
  items[--count] = nullptr;
  return true;
}

std::int32_t PointerList::IndexOf(const void* item) const {
  for (std::int32_t i = 0; i < count; ++i) {
    if (items[i] == item) {
      return i;
    }
  }
  return -1;
}

// For an absent item IndexOf gives -1, which RemoveAt and Set reject, so Remove and Replace return
// false.
bool PointerList::Remove(const void* item) { return RemoveAt(IndexOf(item)); }

bool PointerList::Replace(const void* old_item, void* new_item) {
  return Set(IndexOf(old_item), new_item);
}

void PointerList::Clear() {
  std::memset(items, 0, sizeof(void*) * capacity);
  count = 0;
}

void PointerList::Release() {
  // The list object is returned last because pool is stored inside it.
  NodePool* const owner = pool;
  owner->Release(items);
  owner->Release(this);
}

}  // namespace shengxia::json
