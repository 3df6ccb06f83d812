#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/node_pool.h"

// The records of a JSON tree. All of them live in their document's pool.
namespace shengxia::json {

enum class JsonKind : std::int32_t {
  kNone = -1,  // only in results: there is no node
  kNull = 0,
  kReal = 1,
  kInteger = 2,
  kBoolean = 3,
  kString = 4,
  kArray = 5,
  kObject = 6,
};

struct PointerList;
struct MemberTable;
struct JsonNode;

union NodeValue {
  double real;
  std::int64_t integer;  // integers, and booleans (0 or 1)
  char16_t* text;        // string: zero-terminated UTF-16, or none (empty)
  PointerList* list;     // array
  MemberTable* table;    // object
};

struct JsonNode {
  NodePool* pool;
  std::uint32_t name_hash;
  JsonKind kind;
  char16_t* name;  // member name, zero-terminated; none for roots, elements, detached nodes
  NodeValue value;
  JsonNode* next_in_bucket;  // hash chain of the parent's member table
  JsonNode* parent;          // containing array or object; none for roots and detached nodes
  char16_t* stored_text;     // the text of a real, integer or boolean
};

// Zero-terminated UTF-16 texts in a pool, made only by CopyText.
std::size_t TextLength(const char16_t* text);  // 0 for none; no scan
std::u16string_view TextView(const char16_t* text);
// A zero-terminated copy of `text` (up to its first zero unit) in `pool`;
// nullptr when allocation fails.
char16_t* CopyText(NodePool* pool, std::u16string_view text);

}  // namespace shengxia::json
