#include "json/node_copy.h"

#include "json/heap.h"
#include "json/heap_stack.h"
#include "json/member_table.h"
#include "json/node_ops.h"
#include "json/number_text.h"
#include "json/pointer_list.h"

namespace shengxia::json {
namespace {

// A new detached node holding the copy of `source`'s scalar value, or an
// empty container of its kind; nullptr when allocation fails. Containers
// and null come from NewNode as they are; a scalar starts as null and takes
// its value the way the setters give one.
JsonNode* CopyShell(NodePool* pool, const JsonNode* source) {
  const JsonKind kind = source->kind;
  const bool scalar = kind == JsonKind::kReal || kind == JsonKind::kInteger ||
                      kind == JsonKind::kBoolean || kind == JsonKind::kString;
  JsonNode* node = NewNode(pool, static_cast<std::int32_t>(scalar ? JsonKind::kNull : kind));
  if (node == nullptr || !scalar) return node;
  NodeValue value{};
  bool ok = false;
  switch (kind) {
    case JsonKind::kReal:
      value.real = source->value.real;
      ok = AssignNumber(node, kind, value, number_text::FormatReal(value.real));
      break;
    case JsonKind::kInteger:
      value.integer = source->value.integer;
      ok = AssignNumber(node, kind, value, number_text::FormatInteger(value.integer));
      break;
    case JsonKind::kBoolean:
      value.integer = source->value.integer != 0 ? 1 : 0;
      ok = AssignNumber(node, kind, value, value.integer ? u"true" : u"false");
      break;
    default:  // string; one without text gets an empty, present text
      ok = AssignString(node, TextView(source->value.text));
      break;
  }
  if (!ok) {
    pool->Release(node);
    return nullptr;
  }
  return node;
}

// The children of a source container in order: array elements or members
// in member order; nullptr for scalars and released containers.
const PointerList* ChildrenOf(const JsonNode* node) {
  if (const MemberTable* table = TableOf(node)) return table->order;
  return ListOf(node);
}

// A container being copied: the next child of `source` to copy into `copy`.
struct Frame {
  const JsonNode* source;
  JsonNode* copy;
  std::int32_t next;
};

// Adds `child` to the copy of its source's container, under the source's name.
bool Attach(JsonNode* copy, const JsonNode* source_child, JsonNode* child) {
  if (copy->kind == JsonKind::kObject) {
    return AttachMember(copy, TextView(source_child->name), child, std::nullopt);
  }
  return AttachElement(copy, child, std::nullopt);
}

}  // namespace

JsonNode* CopyTree(NodePool* pool, const JsonNode* source) {
  if (pool == nullptr || source == nullptr) return nullptr;
  JsonNode* root = CopyShell(pool, source);
  if (root == nullptr) return nullptr;
  if (ChildrenOf(source) == nullptr) return root;

  // The copy is detached until it is complete, so a source that is an
  // ancestor of the place the copy goes to is still read unchanged.
  HeapStack<Frame> stack;
  if (!stack.push({source, root, 0})) {
    DiscardTree(root);
    return nullptr;
  }
  while (!stack.empty()) {
    Frame& frame = stack.top();
    const PointerList* children = ChildrenOf(frame.source);
    if (frame.next >= children->count) {
      stack.pop();
      continue;
    }
    const auto* source_child = static_cast<const JsonNode*>(children->items[frame.next++]);
    JsonNode* child = CopyShell(pool, source_child);
    if (child == nullptr) {
      DiscardTree(root);
      return nullptr;
    }
    JsonNode* const parent = frame.copy;  // `frame` may move when the stack grows
    if (!Attach(parent, source_child, child)) {
      DiscardTree(child);
      DiscardTree(root);
      return nullptr;
    }
    if (ChildrenOf(source_child) != nullptr && !stack.push({source_child, child, 0})) {
      DiscardTree(root);
      return nullptr;
    }
  }
  return root;
}

ChildCopies::~ChildCopies() {
  for (std::size_t i = taken_; i < count_; ++i) {
    DiscardTree(entries_[i].node);
    pool_->Release(entries_[i].name);
  }
  heap::Free(entries_);
}

bool ChildCopies::Copy(NodePool* pool, const JsonNode* source) {
  const PointerList* children = ChildrenOf(source);
  if (pool == nullptr || children == nullptr || entries_ != nullptr) return false;
  JsonNode* snapshot = CopyTree(pool, source);
  if (snapshot == nullptr) return false;
  const auto count = static_cast<std::size_t>(children->count);
  entries_ = static_cast<Entry*>(heap::AllocateZeroed(count * sizeof(Entry)));
  if (entries_ == nullptr) {
    DiscardTree(snapshot);
    return false;
  }
  // The children leave the snapshot, members with their names, which the
  // snapshot's table then no longer releases.
  if (MemberTable* table = TableOf(snapshot)) {
    for (std::size_t i = 0; i < count; ++i) {
      JsonNode* member = table->At(static_cast<std::int32_t>(i));
      entries_[i] = {member, member->name};
      member->name = nullptr;
    }
    table->Clear();
  } else {
    PointerList* list = ListOf(snapshot);
    for (std::size_t i = 0; i < count; ++i) {
      auto* element = static_cast<JsonNode*>(list->items[i]);
      entries_[i] = {element, nullptr};
      element->parent = nullptr;
    }
    list->Clear();
  }
  DiscardTree(snapshot);
  pool_ = pool;
  count_ = count;
  return true;
}

}  // namespace shengxia::json
