#pragma once

#include <cstddef>

#include "json/json_node.h"

namespace shengxia::json {

// A detached deep copy of `source` in `pool` (any document's pool): no
// name, no parent. Reals get their text anew from the value ("%.13g"),
// integers their decimal text, booleans become 0 or 1 with "true" or
// "false", a string without text gets an empty one, containers get their
// children's copies in order. The source is only read and must not change
// while the copy is made. Iterative: depth is bounded by memory only.
// nullptr when allocation fails; nothing of the partial copy is left then.
JsonNode* CopyTree(NodePool* pool, const JsonNode* source);

// Copies of the children of a container, all made before any is handed
// out, so that a source containing the place they go to is copied as it
// was and a target inside the source never grows what is being read.
class ChildCopies {
 public:
  ChildCopies() = default;
  ChildCopies(const ChildCopies&) = delete;
  ChildCopies& operator=(const ChildCopies&) = delete;
  ~ChildCopies();  // discards the copies not handed out

  // Copies every element of the array or member of the object `source`
  // into `pool`; false (and nothing kept) when allocation fails or `source`
  // is no container.
  bool Copy(NodePool* pool, const JsonNode* source);

  // Hands the copies out in order to `take(copy, name)` (name none for
  // elements), which returns whether it took the copy; stops at the first
  // refusal with false.
  template <typename Take>
  bool HandOut(Take take) {
    for (; taken_ < count_; ++taken_) {
      if (!take(entries_[taken_].node, entries_[taken_].name)) return false;
      pool_->Release(entries_[taken_].name);
    }
    return true;
  }

 private:
  struct Entry {
    JsonNode* node;
    char16_t* name;  // owned until handed out
  };

  NodePool* pool_ = nullptr;
  Entry* entries_ = nullptr;  // from the heap
  std::size_t count_ = 0;
  std::size_t taken_ = 0;
};

}  // namespace shengxia::json
