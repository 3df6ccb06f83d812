#pragma once

#include <string_view>

// Space trimming for the header and cookie texts of HttpRequest (code page
// 936 byte strings). Pure and thread-safe.
namespace shengxia::http {

// Without leading ASCII spaces and full-width spaces (A1 A1).
std::string_view TrimLeadingSpaces(std::string_view text);
// Without ASCII spaces at both ends.
std::string_view TrimSpaces(std::string_view text);

}  // namespace shengxia::http
