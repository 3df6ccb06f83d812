#pragma once

#include <string>
#include <string_view>

// Small helpers for the header and cookie texts of HttpRequest (code page
// 936 byte strings).
namespace shengxia::http {

std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);
// Position of `needle` in `text` at or after `from`, ASCII letter case
// ignored; npos when absent.
std::size_t FindIgnoringCase(std::string_view text, std::string_view needle, std::size_t from = 0);
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);
// Without leading ASCII spaces and full-width spaces (A1 A1).
std::string_view TrimLeadingSpaces(std::string_view text);
// Without ASCII spaces at both ends.
std::string_view TrimSpaces(std::string_view text);

}  // namespace shengxia::http
