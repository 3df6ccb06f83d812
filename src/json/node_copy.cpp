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
// empty container of its kind; nullptr when allocation fails.
JsonNode* CopyShell(NodePool* pool, const JsonNode* source) {
  auto* node = PoolNew<JsonNode>(pool);
  if (node == nullptr) return nullptr;
  node->pool = pool;
  node->kind = source->kind;
  bool ok = true;
  switch (source->kind) {
    case JsonKind::kReal:
      node->value.real = source->value.real;
      ok = (node->stored_text = CopyText(pool, number_text::FormatReal(source->value.real))) !=
           nullptr;
      break;
    case JsonKind::kInteger:
      node->value.integer = source->value.integer;
      ok = (node->stored_text =
                CopyText(pool, number_text::FormatInteger(source->value.integer))) != nullptr;
      break;
    case JsonKind::kBoolean:
      node->value.integer = source->value.integer != 0 ? 1 : 0;
      ok = (node->stored_text = CopyText(pool, node->value.integer ? u"true" : u"false")) !=
           nullptr;
      break;
    case JsonKind::kString:
      ok = (node->value.text = CopyText(pool, TextView(source->value.text))) != nullptr;
      break;
    case JsonKind::kArray:
      ok = (node->value.list = PointerList::Create(pool)) != nullptr;
      break;
    case JsonKind::kObject:
      ok = (node->value.table = MemberTable::Create(pool)) != nullptr;
      break;
    default:
      node->kind = JsonKind::kNull;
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
