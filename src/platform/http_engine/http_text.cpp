/*
 * Pure helpers over HTTP's ASCII syntax, working on string_views without allocating.
 */
#include "platform/http_engine/http_text.h"

namespace shengxia::platform::http_engine_internal {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

bool IsTokenCharacter(char c) {
  const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  // The punctuation is the rest of HTTP's tchar set; anything else, space and non-ASCII bytes
  // included, is rejected.
  return alphanumeric || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool HoldsLineBreakOrNul(std::string_view text) {
  // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string_view HeaderLineName(std::string_view line) {
  // Cuts at the first ':' or ';', so "Accept;" gives "Accept"; a line with neither comes back
  // whole.
  return line.substr(0, line.find_first_of(":;"));
}

}  // namespace shengxia::platform::http_engine_internal
