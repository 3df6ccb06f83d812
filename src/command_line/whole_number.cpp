/*
 * Parses a bounded decimal option value and builds the refusal text shown when it does not parse.
 * The two functions share only the low and high bounds.
 */
#include "command_line/whole_number.h"

#include <charconv>
#include <system_error>

namespace shengxia::command_line {

std::optional<int> ReadWholeNumber(std::string_view text, int low, int high) {
  int number = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  // from_chars accepts a leading '-' but not '+' or spaces. stop != end rejects trailing text such
  // as "12x", and overflow sets error.
  if (text.empty() || error != std::errc() || stop != end || number < low || number > high) {
    return std::nullopt;
  }
  return number;
}

std::string WholeNumberReason(std::string_view text, int low, int high) {
  std::string reason = "需要 ";
  reason.append(std::to_string(low)).append(" 到 ").append(std::to_string(high));
  reason.append(" 之间的整数，而不是 \"").append(text).append("\"");
  return reason;
}

}  // namespace shengxia::command_line
