#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/json_node.h"

namespace shengxia::json {

struct WriteOptions {
  bool pretty = false;  // objects on several lines (CR LF, TAB indents); arrays stay on one line
  bool escape = true;   // backslash escapes for \ / " BS TAB LF CR FF
  std::int32_t initial_capacity = 1024;  // bytes; <= 0 means 1024
};

// The subtree below `node` as JSON text: numbers from their stored texts,
// members in member order, no spaces. Works without recursion, so trees of
// any depth are safe. nullopt when the buffer cannot be allocated.
std::optional<std::u16string> WriteJson(const JsonNode* node, const WriteOptions& options);
// The same text in code page 936 (characters without a form become "?").
std::optional<std::string> WriteJsonCp936(const JsonNode* node, const WriteOptions& options);

}  // namespace shengxia::json
