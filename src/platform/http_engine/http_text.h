#pragma once

#include <string_view>

// Small text helpers for HTTP's ASCII syntax. Pure and thread-safe. (Letter
// case comparisons are in platform/text/ascii_text.h.)
namespace shengxia::platform::http_engine_internal {

// Without leading and trailing spaces and tabs.
std::string_view TrimBlanks(std::string_view text);
// Whether `c` may appear in a method or a header name.
bool IsTokenCharacter(char c);
// Whether `text` holds CR, LF or NUL, any of which would break a request line.
bool HoldsLineBreakOrNul(std::string_view text);
// The name of a request header line as the engine keeps it: "Name: value",
// or "Name;" for an empty value (libcurl's way of sending one).
std::string_view HeaderLineName(std::string_view line);

}  // namespace shengxia::platform::http_engine_internal
