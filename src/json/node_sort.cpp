#include "json/node_sort.h"

#include <bit>
#include <cstddef>
#include <utility>

namespace shengxia::json {
namespace {

using Index = std::ptrdiff_t;

class NodeSorter {
 public:
  NodeSorter(std::span<void*> items, NodeComparison compare) : items_(items), compare_(compare) {}

  void Sort() {
    const auto count = static_cast<Index>(items_.size());
    QuickSort(0, count - 1, 2 * static_cast<int>(std::bit_width(items_.size())));
  }

 private:
  std::int32_t Compare(void* first, void* second) const {
    return compare_(static_cast<JsonNode*>(first), static_cast<JsonNode*>(second));
  }
  std::int32_t CompareAt(Index first, Index second) const {
    return Compare(items_[first], items_[second]);
  }
  void Swap(Index first, Index second) { std::swap(items_[first], items_[second]); }

  // Loops on the larger side, recurses into the smaller one.
  void QuickSort(Index lo, Index hi, int depth_budget) {
    while (lo < hi) {
      if (depth_budget-- == 0) {
        HeapSort(lo, hi);
        return;
      }
      const Index pivot = Partition(lo, hi);
      if (pivot - lo < hi - pivot) {
        QuickSort(lo, pivot - 1, depth_budget);
        lo = pivot + 1;
      } else {
        QuickSort(pivot + 1, hi, depth_budget);
        hi = pivot - 1;
      }
    }
  }

  // Moves the median of lo, mid and hi to lo, takes it out as the pivot and
  // fills the hole it leaves from both ends; the pivot's final index.
  // Every step either swaps or moves an item into the current hole, so the
  // items stay a permutation whatever the comparison answers.
  Index Partition(Index lo, Index hi) {
    const Index mid = lo + (hi - lo) / 2;
    if (CompareAt(lo, hi) > 0) Swap(lo, hi);
    if (CompareAt(mid, hi) > 0) Swap(mid, hi);
    if (CompareAt(mid, lo) > 0) Swap(mid, lo);
    void* const pivot = items_[lo];
    Index l = lo;
    Index h = hi;
    while (l < h) {
      while (l < h && Compare(items_[h], pivot) >= 0) --h;
      if (l < h) items_[l++] = items_[h];
      while (l < h && Compare(items_[l], pivot) <= 0) ++l;
      if (l < h) items_[h--] = items_[l];
    }
    items_[l] = pivot;
    return l;
  }

  void HeapSort(Index lo, Index hi) {
    const Index count = hi - lo + 1;
    for (Index root = count / 2 - 1; root >= 0; --root) SiftDown(lo, root, count);
    for (Index end = count - 1; end > 0; --end) {
      Swap(lo, lo + end);
      SiftDown(lo, 0, end);
    }
  }

  // Restores the max-heap below `root` in the heap of `count` items at lo.
  void SiftDown(Index lo, Index root, Index count) {
    while (true) {
      Index largest = root;
      const Index left = 2 * root + 1;
      const Index right = left + 1;
      if (left < count && CompareAt(lo + left, lo + largest) > 0) largest = left;
      if (right < count && CompareAt(lo + right, lo + largest) > 0) largest = right;
      if (largest == root) return;
      Swap(lo + root, lo + largest);
      root = largest;
    }
  }

  std::span<void*> items_;
  NodeComparison compare_;
};

}  // namespace

void SortNodes(std::span<void*> items, NodeComparison compare) {
  NodeSorter(items, compare).Sort();
}

}  // namespace shengxia::json
