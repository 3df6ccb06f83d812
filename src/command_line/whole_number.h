#pragma once

#include <optional>
#include <string>
#include <string_view>

// Whole-number option values in a range. Pure: thread-safe.
namespace shengxia::command_line {

// `text` as a decimal integer (an optional leading '-', digits, nothing
// else) within [low, high]; nullopt otherwise.
std::optional<int> ReadWholeNumber(std::string_view text, int low, int high);

// Why `text` is not such a number, as an option's refusal:
// "需要 1 到 16 之间的整数，而不是 \"0\"".
std::string WholeNumberReason(std::string_view text, int low, int high);

}  // namespace shengxia::command_line
