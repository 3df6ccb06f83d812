/*
 * Provides ASCII-only case mapping and case-blind search over byte strings. Only bytes in A–Z and
 * a–z are changed or folded, so every other byte passes through as it is, including every byte of
 * a multi-byte character. StartsWithIgnoringCase is built on FindIgnoringCase. The trimmers only
 * narrow a string_view and never copy.
 */
#include "http/text_search.h"

#include <algorithm>

namespace shengxia::http {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string ToLowerAscii(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), Lower);
  return result;
}

std::string ToUpperAscii(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), Upper);
  return result;
}

std::size_t FindIgnoringCase(std::string_view text, std::string_view needle, std::size_t from) {
  // When the needle is longer than the text, the function returns before the loop runs. An empty
  // needle matches at `from` whenever `from` is not past the end.
  if (needle.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    if (std::equal(needle.begin(), needle.end(), text.begin() + static_cast<std::ptrdiff_t>(i),
                   [](char a, char b) { return Lower(a) == Lower(b); })) {
      return i;
    }
  }
  return std::string_view::npos;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  // The search runs only over the first prefix.size() bytes, so the only possible hit is at 0. For
  // example, "LOCATION: x" against "Location:" gives 0, which means true.
  return text.size() >= prefix.size() && FindIgnoringCase(text.substr(0, prefix.size()), prefix) == 0;
}

std::string_view TrimLeadingSpaces(std::string_view text) {
  for (;;) {
    if (text.starts_with(' ')) {
      text.remove_prefix(1);
    } else if (text.starts_with("\xA1\xA1")) {
      text.remove_prefix(2);
    } else {
      return text;
    }
  }
}

std::string_view TrimSpaces(std::string_view text) {
  while (text.starts_with(' ')) text.remove_prefix(1);
  while (text.ends_with(' ')) text.remove_suffix(1);
  return text;
}

}  // namespace shengxia::http
