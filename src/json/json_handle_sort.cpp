// Sorting of JsonHandle: object members by name, members or elements with a
// caller's comparison.

#include <algorithm>
#include <span>
#include <vector>

#include "json/json_handle.h"
#include "json/member_table.h"
#include "json/name_order.h"
#include "json/node_ops.h"
#include "json/node_sort.h"
#include "json/pointer_list.h"
#include "json/text_form.h"

namespace shengxia::json {
namespace {

PathWide View(const std::optional<std::u16string>& path) {
  return path ? PathWide(*path) : PathWide();
}

std::span<void*> ItemsOf(PointerList& list) {
  return {list.items, static_cast<std::size_t>(list.count)};
}

// The member order of an object or the elements of an array.
PointerList* SortableItemsOf(const JsonNode* node) {
  if (const MemberTable* table = TableOf(node)) return table->order;
  return ListOf(node);
}

}  // namespace

bool JsonHandle::SortByNameWide(PathWide path, std::optional<bool> descending,
                                std::optional<bool> ignore_case) {
  const MemberTable* table = TableOf(Lookup(path));
  if (table == nullptr || table->order == nullptr) return false;
  // Only the member order moves; the hash chains keep finding every name.
  const bool fold = ignore_case.value_or(false);
  const bool reverse = descending.value_or(false);
  SortNodes(ItemsOf(*table->order), [fold, reverse](const JsonNode* first, const JsonNode* second) {
    if (reverse) std::swap(first, second);
    return CompareNames(TextView(first->name), TextView(second->name), fold);
  });
  return true;
}

bool JsonHandle::SortByName(Path path, std::optional<bool> descending,
                            std::optional<bool> ignore_case) {
  return SortByNameWide(View(WideFromText(path)), descending, ignore_case);
}

void JsonHandle::SortWithWide(PathWide path, const CompareNodes& compare,
                              std::optional<std::int32_t> argument,
                              std::optional<std::int32_t> /*unused*/) {
  if (!compare) return;
  JsonNode* const node = Lookup(path);
  const PointerList* items = SortableItemsOf(node);
  if (items == nullptr || items->count < 2) return;

  // The comparison is the caller's code and holds handles that can change
  // this very container. So the sort runs on a copy of the pointers and is
  // written back only when the container still holds what it held before;
  // otherwise the container stays as the comparison left it.
  const std::vector<void*> before(items->items, items->items + items->count);
  std::vector<void*> sorted = before;
  const std::int32_t value = argument.value_or(0);
  SortNodes(sorted, [&compare, value](JsonNode* first, JsonNode* second) {
    return compare(JsonHandle(first), JsonHandle(second), value);
  });

  PointerList* const now = SortableItemsOf(node);
  if (now != nullptr && std::ranges::equal(ItemsOf(*now), before)) {
    std::ranges::copy(sorted, now->items);
  }
}

void JsonHandle::SortWith(Path path, const CompareNodes& compare,
                          std::optional<std::int32_t> argument,
                          std::optional<std::int32_t> unused) {
  SortWithWide(View(WideFromText(path)), compare, argument, unused);
}

}  // namespace shengxia::json
