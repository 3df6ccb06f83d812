#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// ASCII letter case for byte strings in any encoding (code page 936, UTF-8,
// plain ASCII). Only A-Z and a-z are ever changed or matched across case;
// every other byte, including each byte of a multi-byte character, is kept
// and compared exactly. Independent of the C and C++ locales. All functions
// are pure and thread-safe.
namespace shengxia::platform {

// `c` as a lower-case letter when it is A-Z; otherwise `c` itself.
constexpr char ToLowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `c` as an upper-case letter when it is a-z; otherwise `c` itself.
constexpr char ToUpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A copy of `text` with A-Z turned to a-z.
std::string ToLowerAscii(std::string_view text);
// A copy of `text` with a-z turned to A-Z.
std::string ToUpperAscii(std::string_view text);

// True when `a` and `b` have the same length and the same bytes, ASCII
// letter case ignored.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// True when `text` begins with `prefix`, ASCII letter case ignored. An empty
// prefix begins every text.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);

// The position of the first `needle` in `text` at or after `from`, ASCII
// letter case ignored; std::string_view::npos when there is none. An empty
// needle is found at `from` when `from` <= text.size().
std::size_t FindIgnoringCase(std::string_view text, std::string_view needle, std::size_t from = 0);

}  // namespace shengxia::platform
