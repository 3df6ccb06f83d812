/*
 * Byte-wise ASCII case helpers built on the header's constexpr single-character converters: the
 * string forms copy and then transform, and prefix tests and searches reduce to EqualsIgnoringCase
 * over slices of equal length.
 */
#include "platform/text/ascii_text.h"

#include <algorithm>

namespace shengxia::platform {
namespace {

bool SameIgnoringCase(char a, char b) { return ToLowerAscii(a) == ToLowerAscii(b); }

}  // namespace

std::string ToLowerAscii(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), [](char c) { return ToLowerAscii(c); });
  return lower;
}

std::string ToUpperAscii(std::string_view text) {
  std::string upper(text);
  std::ranges::transform(upper, upper.begin(), [](char c) { return ToUpperAscii(c); });
  return upper;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // std::ranges::equal compares sizes as well as bytes, so "abc" and "ABCD" are not equal.
  return std::ranges::equal(a, b, SameIgnoringCase);
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::size_t FindIgnoringCase(std::string_view text, std::string_view needle, std::size_t from) {
  // The size test is a subtraction made only after from <= text.size() holds, so it cannot wrap;
  // e.g. a text of 5, from 3 and a needle of 3 give 3 > 2, so npos.
  if (from > text.size() || needle.size() > text.size() - from) {
    return std::string_view::npos;
  }
  const std::size_t last = text.size() - needle.size();
  for (std::size_t at = from; at <= last; ++at) {
    if (EqualsIgnoringCase(text.substr(at, needle.size()), needle)) {
      return at;
    }
  }
  return std::string_view::npos;
}

}  // namespace shengxia::platform
