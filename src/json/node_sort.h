#pragma once

#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

#include "json/json_node.h"

namespace shengxia::json {

// A non-owning reference to a comparison of two nodes: negative when the
// first belongs before the second, positive after, 0 when equal. The
// callable must outlive the reference.
class NodeComparison {
 public:
  template <typename Callable>
    requires(!std::is_same_v<std::remove_cvref_t<Callable>, NodeComparison>)
  NodeComparison(const Callable& callable)  // NOLINT: implicit on purpose
      : callable_(&callable), call_([](const void* target, JsonNode* first, JsonNode* second) {
          return static_cast<std::int32_t>(
              (*static_cast<const Callable*>(target))(first, second));
        }) {}

  std::int32_t operator()(JsonNode* first, JsonNode* second) const {
    return call_(callable_, first, second);
  }

 private:
  const void* callable_;
  std::int32_t (*call_)(const void*, JsonNode*, JsonNode*);
};

// Sorts node pointers as a PointerList stores them (each item a JsonNode*),
// in place and not stable. Quicksort with a median-of-three pivot that
// recurses into the smaller side only, so the stack stays O(log n) deep;
// once the partitions have gone 2 * log2(n) levels deep it sorts the rest
// with heapsort, so the comparisons stay O(n log n) even when many items
// compare equal. Any comparison, including one that is no order at all,
// ends the sort with every item still present exactly once.
void SortNodes(std::span<void*> items, NodeComparison compare);

}  // namespace shengxia::json
