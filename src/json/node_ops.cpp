/*
 * Creates, converts and releases JsonNode values, and attaches children to arrays and objects.
 * Every release goes through ReleaseTree. It walks a tree depth-first with no recursion and no
 * extra memory: it keeps detaching a container's last child and stores the way back in that
 * child's next_in_bucket link. ReleaseValue leaves the node records in the pool, while DiscardTree
 * gives them back too. AssignString and AssignNumber copy the new text before releasing the old
 * value, so a failed allocation leaves the node as it was.
 */
#include "json/node_ops.h"

#include "json/member_table.h"
#include "json/pointer_list.h"

namespace shengxia::json {
namespace {

// A node is a container only while its list or table still exists; once that pointer is nullptr,
// the node is treated as a leaf.
bool IsContainer(const JsonNode* node) {
  return (node->kind == JsonKind::kArray && node->value.list != nullptr) ||
         (node->kind == JsonKind::kObject && node->value.table != nullptr);
}

// Detaches and returns the last child of a container, or nullptr.
JsonNode* PopLastChild(JsonNode* node) {
  if (node->kind == JsonKind::kArray && node->value.list != nullptr) {
    PointerList* list = node->value.list;
    if (list->count == 0) return nullptr;
    auto* child = static_cast<JsonNode*>(list->items[list->count - 1]);
    list->RemoveAt(list->count - 1);
    child->parent = nullptr;
    return child;
  }
  if (node->kind == JsonKind::kObject && node->value.table != nullptr) {
    MemberTable* table = node->value.table;
    PointerList* order = table->order;
    if (order->count == 0) return nullptr;
    auto* child = static_cast<JsonNode*>(order->items[order->count - 1]);
    // The table itself is released next, so its chains need no repair.
    order->RemoveAt(order->count - 1);
    // member_count goes down so that the table's own Release sees a consistent count. The child's
    // bucket link is reset below, and ReleaseTree then reuses it as the upward link.
    --table->member_count;
    table->pool->Release(child->name);
    child->name = nullptr;
    child->parent = nullptr;
    child->next_in_bucket = nullptr;
    return child;
  }
  return nullptr;
}

// Releases what a node holds once it has no children left.
void ReleaseOwnParts(JsonNode* node) {
  NodePool* pool = node->pool;
  if (node->kind == JsonKind::kString) {
    pool->Release(node->value.text);
    node->value.text = nullptr;
  } else if (node->kind == JsonKind::kArray && node->value.list != nullptr) {
    node->value.list->Release();
    node->value.list = nullptr;
  } else if (node->kind == JsonKind::kObject && node->value.table != nullptr) {
    node->value.table->Release();
    node->value.table = nullptr;
  }
  // stored_text is released for every kind, because numbers and booleans keep their text there.
  pool->Release(node->stored_text);
  node->stored_text = nullptr;
}

// Releases root's own parts and its whole subtree; with `drop_records` the
// node records go back to the pool as well.
void ReleaseTree(JsonNode* root, bool drop_records) {
  // Depth-first without recursion or extra memory: a container is entered
  // by popping its last child, and the way back up is remembered in the
  // child's hash-chain link, which its released parent table no longer needs.
  const auto finish = [drop_records](JsonNode* node) {
    ReleaseOwnParts(node);
    if (drop_records) node->pool->Release(node);
  };
  JsonNode* current = root;
  for (;;) {
    // Example: for root [ [1], 2 ], the 2 is popped and finished. Then [1] is popped, linked back
    // to root and entered. Its 1 is finished, then [1] itself is finished, and root is finished
    // last.
    if (JsonNode* child = PopLastChild(current)) {
      if (IsContainer(child)) {
        child->next_in_bucket = current;
        current = child;
      } else {
        finish(child);
      }
      continue;
    }
    // The root is finished without reading its own next_in_bucket. That link is never changed, so
    // an attached member keeps its place in its parent's hash chain.
    if (current == root) {
      finish(current);
      return;
    }
    JsonNode* up = current->next_in_bucket;
    current->next_in_bucket = nullptr;
    finish(current);
    current = up;
  }
}

}  // namespace

// Only 0..6 is accepted; NewNode checks this before it casts to JsonKind.
bool IsValidKind(std::int32_t kind) { return kind >= 0 && kind <= 6; }

JsonNode* NewNode(NodePool* pool, std::int32_t kind) {
  if (pool == nullptr || !IsValidKind(kind)) {
    return nullptr;
  }
  auto* node = PoolNew<JsonNode>(pool);
  if (node == nullptr) {
    return nullptr;
  }
  node->pool = pool;
  node->kind = static_cast<JsonKind>(kind);
  bool ok = true;
  switch (node->kind) {
    case JsonKind::kReal:
    case JsonKind::kInteger:
      // Numbers and booleans start with stored text that matches their default value. Null and
      // string kinds need no allocation, so a new string has no text yet.
      ok = (node->stored_text = CopyText(pool, u"0")) != nullptr;
      break;
    case JsonKind::kBoolean:
      ok = (node->stored_text = CopyText(pool, u"false")) != nullptr;
      break;
    case JsonKind::kArray:
      ok = (node->value.list = PointerList::Create(pool)) != nullptr;
      break;
    case JsonKind::kObject:
      ok = (node->value.table = MemberTable::Create(pool)) != nullptr;
      break;
    default:
      break;
  }
  // Only the record itself was allocated at this point, so returning it to the pool undoes
  // everything.
  if (!ok) {
    pool->Release(node);
    return nullptr;
  }
  return node;
}

void ReleaseValue(JsonNode* root) { ReleaseTree(root, false); }

void DiscardTree(JsonNode* root) {
  if (root != nullptr) ReleaseTree(root, true);
}

void ClearValue(JsonNode* node) {
  if (MemberTable* table = TableOf(node)) {
    // Each member's value is released while the member is still in the table; table->Clear then
    // removes the members.
    for (std::int32_t i = 0; i < table->order->count; ++i) {
      ReleaseValue(static_cast<JsonNode*>(table->order->items[i]));
    }
    table->Clear();
  } else if (PointerList* list = ListOf(node)) {
    for (std::int32_t i = 0; i < list->count; ++i) {
      auto* element = static_cast<JsonNode*>(list->items[i]);
      ReleaseValue(element);
      // Elements are detached here by hand after their values are released.
      element->parent = nullptr;
    }
    list->Clear();
  } else if (node->kind == JsonKind::kString) {
    node->pool->Release(node->value.text);
    node->value.text = nullptr;
  } else if (node->kind != JsonKind::kArray && node->kind != JsonKind::kObject) {
    node->value.integer = 0;
  }
  node->pool->Release(node->stored_text);
  node->stored_text = nullptr;
}

bool ConvertToObject(JsonNode* node) {
  if (node->kind == JsonKind::kObject) {
    return true;
  }
  // The old value must be released before the kind changes, because ReleaseValue chooses what to
  // free by the current kind.
  ReleaseValue(node);
  // This clears a leftover number, which ReleaseValue does not reset, so a failed Create leaves
  // the node emptied.
  node->value.integer = 0;
  node->kind = JsonKind::kObject;
  node->value.table = MemberTable::Create(node->pool);
  return node->value.table != nullptr;
}

bool ConvertToArray(JsonNode* node) {
  if (node->kind == JsonKind::kArray) {
    return true;
  }
  ReleaseValue(node);
  node->value.integer = 0;
  node->kind = JsonKind::kArray;
  node->value.list = PointerList::Create(node->pool);
  return node->value.list != nullptr;
}

bool AssignString(JsonNode* node, std::u16string_view text) {
  char16_t* copy = CopyText(node->pool, text);
  if (copy == nullptr) {
    return false;
  }
  ReleaseValue(node);
  node->kind = JsonKind::kString;
  node->value.text = copy;
  return true;
}

bool AssignNumber(JsonNode* node, JsonKind kind, NodeValue value,
                  std::u16string_view stored_text) {
  char16_t* copy = CopyText(node->pool, stored_text);
  if (copy == nullptr) {
    return false;
  }
  ReleaseValue(node);
  node->kind = kind;
  node->value = value;
  node->stored_text = copy;
  return true;
}

MemberTable* TableOf(const JsonNode* node) {
  return node != nullptr && node->kind == JsonKind::kObject ? node->value.table : nullptr;
}

PointerList* ListOf(const JsonNode* node) {
  return node != nullptr && node->kind == JsonKind::kArray ? node->value.list : nullptr;
}

bool AttachElement(JsonNode* parent, JsonNode* child, std::optional<std::int32_t> position) {
  PointerList* list = ListOf(parent);
  if (list == nullptr) {
    return false;
  }
  // Insert and Append give a negative slot on failure; parent is set only after the child is in
  // the list.
  const std::int32_t slot = position ? list->Insert(*position, child) : list->Append(child);
  if (slot < 0) {
    return false;
  }
  child->parent = parent;
  return true;
}

bool AttachMember(JsonNode* parent, std::u16string_view name, JsonNode* child,
                  std::optional<std::int32_t> position) {
  MemberTable* table = TableOf(parent);
  if (table == nullptr) {
    return false;
  }
  JsonNode* replaced = nullptr;
  if (table->Add(name, child, parent, position, &replaced) == MemberTable::AddResult::kFailed) {
    return false;
  }
  if (replaced != nullptr) {
    // Only the replaced member's value is released; its record stays in the pool, as ReleaseValue
    // leaves it.
    ReleaseValue(replaced);
  }
  return true;
}

}  // namespace shengxia::json
