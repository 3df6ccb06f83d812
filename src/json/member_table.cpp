/*
 * Keeps an object's members in two structures at once: a chained hash table for lookup by name and
 * a pointer list for member order. Add, Remove and Clear update both together. Each member node
 * carries its own chain link, name copy, hash and parent. The table owns the name copies and
 * releases them when a node leaves. Buckets and names come from the table's pool, and Rehash
 * enlarges the bucket array once the member count reaches a threshold derived from the load
 * factor.
 */
#include "json/member_table.h"

#include <cstring>

namespace shengxia::json {

// Folds each unit, high byte then low byte, with factor 31, from the last unit to the first. For
// "ab" (0x61, 0x62): b gives 0, then 98; a gives 98·31 = 3038, then 3038·31 + 97 = 94275.
std::uint32_t MemberTable::Hash(std::u16string_view name) {
  std::uint32_t hash = 0;
  for (std::size_t i = name.size(); i-- > 0;) {
    hash = hash * 31 + (static_cast<std::uint32_t>(name[i]) >> 8);
    hash = hash * 31 + (static_cast<std::uint32_t>(name[i]) & 0xFF);
  }
  return hash;
}

std::int32_t MemberTable::BucketOf(std::uint32_t hash) const {
  // The sign bit is masked off before the modulo.
  return static_cast<std::int32_t>((hash & 0x7FFFFFFF) % static_cast<std::uint32_t>(bucket_count));
}

MemberTable* MemberTable::Create(NodePool* pool) {
  auto* table = PoolNew<MemberTable>(pool);
  if (table == nullptr) {
    return nullptr;
  }
  table->pool = pool;
  table->buckets = static_cast<JsonNode**>(pool->Allocate(sizeof(JsonNode*) * kInitialBuckets));
  table->order = table->buckets ? PointerList::Create(pool) : nullptr;
  // The order list is created only if the buckets were allocated. If either allocation fails, both
  // are handed back and nullptr is returned.
  if (table->order == nullptr) {
    pool->Release(table->buckets);
    pool->Release(table);
    return nullptr;
  }
  table->bucket_count = kInitialBuckets;
  table->load_factor = kLoadFactor;
  table->grow_threshold = static_cast<std::int32_t>(kInitialBuckets * kLoadFactor);
  return table;
}

JsonNode* MemberTable::Find(std::u16string_view name) const {
  const std::uint32_t hash = Hash(name);
  for (JsonNode* node = buckets[BucketOf(hash)]; node != nullptr; node = node->next_in_bucket) {
    if (node->name_hash == hash && TextView(node->name) == name) {
      return node;
    }
  }
  return nullptr;
}

JsonNode* MemberTable::At(std::int32_t position) const {
  return static_cast<JsonNode*>(order->Get(position));
}

bool MemberTable::Rehash() {
  // Keeps 2n+1 from exceeding INT32_MAX.
  if (bucket_count > (INT32_MAX - 1) / 2) {
    return false;
  }
  const std::int32_t new_count = bucket_count * 2 + 1;
  auto* new_buckets = static_cast<JsonNode**>(pool->Allocate(sizeof(JsonNode*) * new_count));
  if (new_buckets == nullptr) {
    return false;
  }
  for (std::int32_t b = 0; b < bucket_count; ++b) {
    JsonNode* node = buckets[b];
    while (node != nullptr) {
      JsonNode* next = node->next_in_bucket;
      const auto target = static_cast<std::int32_t>((node->name_hash & 0x7FFFFFFF) %
                                                    static_cast<std::uint32_t>(new_count));
      // Nodes go onto the head of their new chains, so chain order may reverse. Member order lives
      // in the order list and is not touched.
      node->next_in_bucket = new_buckets[target];
      new_buckets[target] = node;
      node = next;
    }
  }
  pool->Release(buckets);
  buckets = new_buckets;
  bucket_count = new_count;
  // The threshold is recomputed from the new size, so it grows with each rehash.
  grow_threshold = static_cast<std::int32_t>(static_cast<float>(new_count) * load_factor);
  return true;
}

MemberTable::AddResult MemberTable::Add(std::u16string_view name, JsonNode* node, JsonNode* owner,
                                        std::optional<std::int32_t> position,
                                        JsonNode** replaced) {
  const std::uint32_t hash = Hash(name);
  JsonNode** link = &buckets[BucketOf(hash)];
  for (; *link != nullptr; link = &(*link)->next_in_bucket) {
    JsonNode* old = *link;
    if (old->name_hash != hash || TextView(old->name) != name) {
      continue;
    }
    // An existing name is replaced in place. The new node takes the old node's chain slot, name
    // copy and order position, and member_count stays the same.
    node->next_in_bucket = old->next_in_bucket;
    *link = node;
    node->name = old->name;
    node->name_hash = hash;
    node->parent = owner;
    order->Replace(old, node);
    // The old node is left unlinked and nameless, because its name copy now belongs to the new
    // node.
    old->name = nullptr;
    old->parent = nullptr;
    old->next_in_bucket = nullptr;
    if (replaced != nullptr) {
      *replaced = old;
    }
    return AddResult::kReplaced;
  }

  // A position is checked only for a new member. Valid values are 0 to member_count, where
  // member_count means the end.
  if (position && (*position < 0 || *position > member_count)) {
    return AddResult::kFailed;
  }
  if (member_count >= grow_threshold && !Rehash()) {
    return AddResult::kFailed;
  }
  char16_t* name_copy = CopyText(pool, name);
  if (name_copy == nullptr) {
    return AddResult::kFailed;
  }
  const std::int32_t slot = position ? order->Insert(*position, node) : order->Append(node);
  if (slot < 0) {
    // Gives back the name copy when the order list cannot take the node.
    pool->Release(name_copy);
    return AddResult::kFailed;
  }
  // The bucket is computed again because Rehash above may have changed bucket_count.
  JsonNode*& head = buckets[BucketOf(hash)];
  node->next_in_bucket = head;
  head = node;
  node->name = name_copy;
  node->name_hash = hash;
  node->parent = owner;
  ++member_count;
  return AddResult::kAdded;
}

JsonNode* MemberTable::Remove(std::u16string_view name) {
  const std::uint32_t hash = Hash(name);
  for (JsonNode** link = &buckets[BucketOf(hash)]; *link != nullptr;
       link = &(*link)->next_in_bucket) {
    JsonNode* node = *link;
    if (node->name_hash != hash || TextView(node->name) != name) {
      continue;
    }
    *link = node->next_in_bucket;
    node->next_in_bucket = nullptr;
    --member_count;
    order->Remove(node);
    // The table owns the name copy, so a removed node is returned without a name.
    pool->Release(node->name);
    node->name = nullptr;
    node->parent = nullptr;
    return node;
  }
  return nullptr;
}

// Releases every name and clears each member's links, but leaves the nodes themselves alive.
void MemberTable::DetachAll() {
  for (std::int32_t i = 0; i < order->count; ++i) {
    auto* node = static_cast<JsonNode*>(order->items[i]);
    pool->Release(node->name);
    node->name = nullptr;
    node->parent = nullptr;
    node->next_in_bucket = nullptr;
  }
}

void MemberTable::Clear() {
  DetachAll();
  order->Clear();
  // Zeroing keeps the current bucket array size and grow threshold.
  std::memset(buckets, 0, sizeof(JsonNode*) * bucket_count);
  member_count = 0;
}

void MemberTable::Release() {
  // The pool is copied to a local because the table's own memory is handed back last, through that
  // pool.
  NodePool* const owner = pool;
  DetachAll();
  order->Release();
  owner->Release(buckets);
  owner->Release(this);
}

}  // namespace shengxia::json
