#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_node.h"

// Paths: member names separated by dots, indexes in square brackets, for
// example scene.type, a[1].b[2], a\.b (one name holding a dot).
namespace shengxia::json {

struct PathSegment {
  bool is_index;
  std::u16string name;  // name segments
  std::int32_t index;   // index segments
};

// The segments of a path. A backslash before ".", "[", "]" or a backslash
// makes that character ordinary; before anything else it is ordinary
// itself. Empty names add nothing; characters between a segment start and
// an unmatched "]" are dropped; an index is read as an optional "-" and
// digits (anything else gives 0).
std::vector<PathSegment> ParsePath(std::u16string_view path);

// Lookup without creation: the node at `path` below `start` (`start` itself
// for a path without segments), or nullptr.
JsonNode* LookupPath(JsonNode* start, std::u16string_view path);

// Resolution with creation: a name step makes the current node an object
// (discarding another value) and adds a null member when missing; an index
// step makes it an array and appends nulls up to the index. nullptr for a
// negative index or when allocation fails.
JsonNode* ResolvePath(JsonNode* start, std::u16string_view path);

}  // namespace shengxia::json
