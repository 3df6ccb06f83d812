#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "json/json_node.h"

// Creating, releasing and converting node values. None of these recurse,
// so trees of any depth are safe. Not thread-safe for one document.
namespace shengxia::json {

bool IsValidKind(std::int32_t kind);

// A new detached node of `kind` in `pool`: null; real and integer 0 with the
// text "0"; boolean false with "false"; an empty string; an empty array or
// object. nullptr for kinds outside 0..6 or when allocation fails.
JsonNode* NewNode(NodePool* pool, std::int32_t kind);

// Releases the node's value (strings, containers with their whole subtree,
// stored text). The kind stays; the node records stay in the pool, so
// handles on them remain usable until the pool goes, seeing empty values.
void ReleaseValue(JsonNode* node);

// ReleaseValue for a tree nobody else refers to (a detached copy that was
// never handed out): the records of the node and of every descendant go
// back to the pool too. Null is ignored.
void DiscardTree(JsonNode* node);

// Empties the value but keeps the kind and the containers themselves:
// objects and arrays lose their members, strings their text, numbers and
// booleans become 0 and lose their stored text.
void ClearValue(JsonNode* node);

// Makes the node an object (or array) with a fresh empty container,
// discarding its former value; an object (array) is left as it is.
// False when the container cannot be allocated (the node is then emptied).
bool ConvertToObject(JsonNode* node);
bool ConvertToArray(JsonNode* node);

// Replaces the node's value by a scalar of the given kind.
bool AssignString(JsonNode* node, std::u16string_view text);
bool AssignNumber(JsonNode* node, JsonKind kind, NodeValue value, std::u16string_view stored_text);

// The member table / element list of an object / array node, or nullptr.
MemberTable* TableOf(const JsonNode* node);
PointerList* ListOf(const JsonNode* node);

// Appends or inserts `child` into the array `parent` and sets its parent.
bool AttachElement(JsonNode* parent, JsonNode* child, std::optional<std::int32_t> position);

// Adds `child` to the object `parent` under `name` (replacing in place a
// member of that name, whose value is released). False on failure.
bool AttachMember(JsonNode* parent, std::u16string_view name, JsonNode* child,
                  std::optional<std::int32_t> position);

}  // namespace shengxia::json
