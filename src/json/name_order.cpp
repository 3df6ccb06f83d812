/*
 * Gives member names a locale-free order. NextCodePoint turns UTF-16 into code points. Fold maps
 * the listed upper-case letters to their lower-case partners. CompareFolded orders names by folded
 * code points, with a prefix sorting first. CompareCase breaks ties between names that are equal
 * when folded. CompareNames runs the folded pass first and runs the case pass only when that pass
 * finds the names equal and case matters.
 */
#include "json/name_order.h"

#include <cstddef>

namespace shengxia::json {
namespace {

// Reads the code point at `index` and moves past it.
char32_t NextCodePoint(std::u16string_view text, std::size_t& index) {
  const char32_t unit = text[index++];
  // A high surrogate at the end of the text, or one not followed by a low surrogate, falls through
  // and is returned as its own unit value; index has then moved past only that one unit.
  if (unit >= 0xD800 && unit <= 0xDBFF && index < text.size()) {
    const char32_t low = text[index];
    if (low >= 0xDC00 && low <= 0xDFFF) {
      ++index;
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  return unit;
}

bool IsIn(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// In a block of alternating pairs starting at `first`, the upper-case
// letter sits at the even (upper_first) or odd offset.
char32_t FoldPair(char32_t c, char32_t first, bool upper_first) {
  // Example: in the block at 0x100 with upper_first, 0x100 (offset 0, even) becomes 0x101, while
  // 0x101 (odd) is returned unchanged.
  const bool even = (c - first) % 2 == 0;
  return even == upper_first ? c + 1 : c;
}

// The lower-case partner of `c`, or `c` itself; the folded set is listed in
// name_order.h.
char32_t Fold(char32_t c) {
  if (c < 0x80) return IsIn(c, U'A', U'Z') ? c + 0x20 : c;
  if (c < 0x100) return IsIn(c, 0xC0, 0xDE) && c != 0xD7 ? c + 0x20 : c;
  if (c < 0x180) {
    if (c == 0x178) return 0xFF;
    // The range 0x132-0x137 still measures from 0x100: 0x132 lies at an even offset, so its pairs
    // keep the same parity.
    if (IsIn(c, 0x100, 0x12F) || IsIn(c, 0x132, 0x137)) return FoldPair(c, 0x100, true);
    if (IsIn(c, 0x139, 0x148)) return FoldPair(c, 0x139, true);
    if (IsIn(c, 0x14A, 0x177)) return FoldPair(c, 0x14A, true);
    if (IsIn(c, 0x179, 0x17E)) return FoldPair(c, 0x179, true);
    return c;
  }
  if (IsIn(c, 0x386, 0x3AB)) {
    if (c == 0x386) return 0x3AC;
    // Example: 0x388 + 0x25 = 0x3AD.
    if (IsIn(c, 0x388, 0x38A)) return c + 0x25;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 0x3F;
    // 0x3A2 is skipped and returned as it is.
    if (c >= 0x391 && c != 0x3A2) return c + 0x20;
    return c;
  }
  if (IsIn(c, 0x400, 0x52F)) {
    // 0x400-0x40F map to 0x450-0x45F; the next branch maps 0x410-0x42F to 0x430-0x44F.
    if (c < 0x410) return c + 0x50;
    if (c < 0x430) return c + 0x20;
    // 0x48A lies at offset 0x2A from 0x460, which is even, so this range can share the base 0x460.
    if (IsIn(c, 0x460, 0x481) || IsIn(c, 0x48A, 0x4BF)) return FoldPair(c, 0x460, true);
    if (c == 0x4C0) return 0x4CF;
    if (IsIn(c, 0x4C1, 0x4CE)) return FoldPair(c, 0x4C1, true);
    if (c >= 0x4D0) return FoldPair(c, 0x4D0, true);
    return c;
  }
  return IsIn(c, 0xFF21, 0xFF3A) ? c + 0x20 : c;
}

int Sign(char32_t first, char32_t second) {
  return first < second ? -1 : (first > second ? 1 : 0);
}

int CompareFolded(std::u16string_view first, std::u16string_view second) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < first.size() && j < second.size()) {
    if (const int order = Sign(Fold(NextCodePoint(first, i)), Fold(NextCodePoint(second, j)))) {
      return order;
    }
  }
  // This is reached only when no folded code point differed. Comparing the two "text left" flags
  // puts the name that still has code points after the other one, so the prefix comes first.
  return Sign(i < first.size(), j < second.size());
}

// For names equal when folded: the first case difference, lower case first.
int CompareCase(std::u16string_view first, std::u16string_view second) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < first.size() && j < second.size()) {
    const char32_t a = NextCodePoint(first, i);
    const char32_t b = NextCodePoint(second, j);
    if (a != b) {
      // Any code point that Fold leaves as it is, digits included, counts as lower case here.
      const bool a_lower = Fold(a) == a;
      const bool b_lower = Fold(b) == b;
      return a_lower == b_lower ? Sign(a, b) : (a_lower ? -1 : 1);
    }
  }
  return 0;
}

}  // namespace

int CompareNames(std::u16string_view first, std::u16string_view second, bool ignore_case) {
  const int folded = CompareFolded(first, second);
  // With ignore_case the folded result is returned even when it is 0, so names that differ only in
  // case compare equal.
  if (folded != 0 || ignore_case) return folded;
  return CompareCase(first, second);
}

}  // namespace shengxia::json
