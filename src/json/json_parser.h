#pragma once

#include <cstdint>
#include <string_view>

#include "json/json_node.h"

namespace shengxia::json {

// Parse option bits.
namespace parse_option {
inline constexpr std::uint32_t kDecodeUnicodeEscapes = 1;
inline constexpr std::uint32_t kIgnoreTopLevelValues = 2;
inline constexpr std::uint32_t kDefault = kDecodeUnicodeEscapes;
}  // namespace parse_option

// Result codes of a parse.
namespace parse_code {
inline constexpr int kOk = 0;
inline constexpr int kNoTarget = -2;       // no target node, or empty text
inline constexpr int kNoMemory = -3;       // allocation or attach failed
inline constexpr int kStructure = -4;      // misplaced container, colon, quote or name
inline constexpr int kUnclosed = -5;       // containers still open at the end
inline constexpr int kBadToken = -6;       // not a string, literal or number
inline constexpr int kOpenQuote = -7;      // a quote still open at the end of a token
}  // namespace parse_code

struct ParseStatus {
  int code = parse_code::kOk;
  std::int32_t position = 0;  // UTF-16 unit index where scanning stopped
};

// Parses `text` (up to its first zero unit) into `target`, replacing its
// value. A single left-to-right scan with an explicit stack: nesting depth
// is bounded by memory only. Besides standard JSON it accepts single
// quotes, unquoted names, missing, doubled and trailing commas in arrays,
// and several top-level containers. On failure the target keeps its kind
// with an empty value.
ParseStatus ParseText(JsonNode* target, std::u16string_view text,
                      std::uint32_t options = parse_option::kDefault);

}  // namespace shengxia::json
