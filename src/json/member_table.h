#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "json/json_node.h"
#include "json/pointer_list.h"

namespace shengxia::json {

// The members of an object: a hash table over the member names (chains
// through JsonNode::next_in_bucket) plus the member order. Starts with 11
// buckets and grows to buckets * 2 + 1 at load factor 0.75.
struct MemberTable {
  NodePool* pool;
  JsonNode** buckets;
  std::int32_t bucket_count;
  std::int32_t member_count;
  std::int32_t grow_threshold;
  float load_factor;
  PointerList* order;

  static constexpr std::int32_t kInitialBuckets = 11;
  static constexpr float kLoadFactor = 0.75f;

  // Hash of a name: its UTF-16LE bytes from the last to the first,
  // h = h * 31 + byte, wrapping.
  static std::uint32_t Hash(std::u16string_view name);
  std::int32_t BucketOf(std::uint32_t hash) const;

  // A new empty table, or nullptr.
  static MemberTable* Create(NodePool* pool);

  JsonNode* Find(std::u16string_view name) const;
  JsonNode* At(std::int32_t position) const;  // in member order; nullptr outside

  enum class AddResult { kFailed = -1, kAdded = 0, kReplaced = 1 };
  // Adds `node` under `name` at the end of member order, or at `position`
  // (0..member_count). An existing member of that name is replaced in place
  // (its chain position, name text, hash and order slot pass to `node`,
  // `position` is ignored) and returned through `replaced`; the caller
  // releases its value. Sets the node's name, hash and parent to this
  // table's `owner`.
  AddResult Add(std::u16string_view name, JsonNode* node, JsonNode* owner,
                std::optional<std::int32_t> position, JsonNode** replaced);

  // Unlinks the member and releases its name; the caller releases its value.
  // The removed node, or nullptr when there is no such member.
  JsonNode* Remove(std::u16string_view name);

  void Clear();
  void Release();

 private:
  bool Rehash();
  // Releases every member's name and detaches the members from this table.
  void DetachAll();
};

}  // namespace shengxia::json
