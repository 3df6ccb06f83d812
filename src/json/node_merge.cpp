#include "json/node_merge.h"

#include "json/heap_stack.h"
#include "json/member_table.h"
#include "json/node_copy.h"
#include "json/node_ops.h"
#include "json/pointer_list.h"

namespace shengxia::json {
namespace {

// Two objects being merged: the next member of `source` to merge into
// `destination`, and the result of the last member merged so far.
struct Frame {
  JsonNode* destination;
  const JsonNode* source;
  std::int32_t next;
  bool result;
};

bool BothObjects(const JsonNode* destination, const JsonNode* source) {
  return TableOf(destination) != nullptr && TableOf(source) != nullptr;
}

// Adds a copy of `member` to `object` under the member's name, replacing a
// member of that name in place.
bool AttachCopy(JsonNode* object, const JsonNode* member) {
  JsonNode* copy = CopyTree(object->pool, member);
  if (copy == nullptr) return false;
  if (!AttachMember(object, TextView(member->name), copy, std::nullopt)) {
    DiscardTree(copy);
    return false;
  }
  return true;
}

// Rule for two objects, one level per frame. A member that is an object on
// both sides is merged in place rather than through a copy: merging the
// copy would copy its members again, and the result is the same.
bool MergeObjects(JsonNode* destination, const JsonNode* source, bool add_missing) {
  HeapStack<Frame> stack;
  if (!stack.push({destination, source, 0, false})) return false;
  for (;;) {
    Frame& frame = stack.top();
    const PointerList* order = TableOf(frame.source)->order;
    if (frame.next >= order->count) {
      const bool result = frame.result;
      stack.pop();
      if (stack.empty()) return result;
      stack.top().result = result;
      continue;
    }
    const auto* member = static_cast<const JsonNode*>(order->items[frame.next++]);
    JsonNode* const object = frame.destination;  // `frame` may move when the stack grows
    JsonNode* existing = TableOf(object)->Find(TextView(member->name));
    if (existing == nullptr && !add_missing) continue;
    if (existing != nullptr && BothObjects(existing, member)) {
      if (!stack.push({existing, member, 0, false})) return false;
      continue;
    }
    if (!AttachCopy(object, member)) return false;
    frame.result = true;
  }
}

}  // namespace

bool MergeTree(JsonNode* destination, JsonNode* source, bool add_missing) {
  if (BothObjects(destination, source)) {
    const bool result = MergeObjects(destination, source, add_missing);
    DiscardTree(source);
    return result;
  }
  JsonNode* parent = destination->parent;
  if (destination->name != nullptr && TableOf(parent) != nullptr &&
      AttachMember(parent, TextView(destination->name), source, std::nullopt)) {
    return true;
  }
  DiscardTree(source);
  return false;
}

}  // namespace shengxia::json
