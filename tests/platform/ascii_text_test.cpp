/*
 * Checks the ASCII-only case helpers: single-byte and whole-text case conversion, case-insensitive
 * equality, prefix test and search. The tests feed bytes outside A-Z and a-z, including code page
 * 936 pairs, UTF-8 sequences, high bytes and NUL, and expect these to stay as they are.
 */
#include "platform/text/ascii_text.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace shengxia::platform {
namespace {

// Letter tables that build the expected answers without using the code under test.
constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::size_t kNpos = std::string_view::npos;

TEST(AsciiText, ChangesTheCaseOfAsciiLettersAndNoOtherByte) {
  // All 256 byte values: only a byte found in one table changes, to the letter at the same
  // position in the other.
  for (int value = 0; value < 256; ++value) {
    const char c = static_cast<char>(value);
    const std::size_t lower_at = kLower.find(c);
    const std::size_t upper_at = kUpper.find(c);
    const char expected_lower = upper_at != kNpos ? kLower[upper_at] : c;
    const char expected_upper = lower_at != kNpos ? kUpper[lower_at] : c;
    EXPECT_EQ(ToLowerAscii(c), expected_lower) << "byte " << value;
    EXPECT_EQ(ToUpperAscii(c), expected_upper) << "byte " << value;
  }
}

// 0xC1, 0xE1, 0xDA and 0xFA are ASCII letters with the top bit set, and @ [ ` { sit just outside
// the letter ranges; all must stay unchanged, and an embedded NUL is kept without ending the text.
TEST(AsciiText, ConvertsWholeTextsKeepingEveryOtherByte) {
  struct Case {
    const char* name;
    std::string text;
    std::string lower;
    std::string upper;
  } const cases[] = {
      {"mixed letters", "Content-Type: Text/HTML", "content-type: text/html",
       "CONTENT-TYPE: TEXT/HTML"},
      {"code page 936 text", "\xC4\xE3" "Ab\xBA\xC3", "\xC4\xE3" "ab\xBA\xC3", "\xC4\xE3" "AB\xBA\xC3"},
      {"high bytes that mirror letters", "\xC1\xE1\xDA\xFA", "\xC1\xE1\xDA\xFA", "\xC1\xE1\xDA\xFA"},
      {"UTF-8 text", "\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9", "\xC3\x89T\xC3\xA9"},
      {"neighbours of the letters", "@[`{", "@[`{", "@[`{"},
      {"embedded NUL", std::string("A\0b", 3), std::string("a\0b", 3), std::string("A\0B", 3)},
      {"empty", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToLowerAscii(std::string_view(c.text)), c.lower) << c.name;
    EXPECT_EQ(ToUpperAscii(std::string_view(c.text)), c.upper) << c.name;
  }
}

// Pairs that differ by 0x20 outside the letters, such as 0xC4/0xE4, [/{ and @/`, must not compare
// equal; an empty needle is a prefix of any text and is found at 0, and matching continues past an
// embedded NUL.
TEST(AsciiText, ComparesIgnoringOnlyAsciiLetterCase) {
  struct Case {
    std::string_view text;
    std::string_view other;
    bool equals;       // EqualsIgnoringCase(text, other)
    bool starts_with;  // StartsWithIgnoringCase(text, other)
    std::size_t found;  // FindIgnoringCase(text, other)
  } const cases[] = {
      {"Set-Cookie", "sET-cOOKIE", true, true, 0},
      {"Set-Cookie: a=1", "SET-COOKIE:", false, true, 0},
      {"x-Location: /y", "location:", false, false, 2},
      {"key=VALUE", "value", false, false, 4},
      {"aXbxc", "x", false, false, 1},
      {"aaA", "AA", false, true, 0},
      {"http", "http://", false, false, kNpos},
      {"abc", "", false, true, 0},
      {"", "a", false, false, kNpos},
      {"", "", true, true, 0},
      {"\xC4\xE3", "\xC4\xE3", true, true, 0},
      {"\xC4\xE3", "\xE4\xE3", false, false, kNpos},
      {"\xC3\x89t\xC3\xA9", "T\xC3\xA9", false, false, 2},
      {"\xC3\x89", "\xC3\xA9", false, false, kNpos},
      {"[", "{", false, false, kNpos},
      {"@", "`", false, false, kNpos},
      {std::string_view("a\0B", 3), std::string_view("A\0b", 3), true, true, 0},
      {std::string_view("a\0B", 3), "a", false, true, 0},
  };
  for (const auto& c : cases) {
    // Equality is checked in both argument orders, so it must be symmetric.
    EXPECT_EQ(EqualsIgnoringCase(c.text, c.other), c.equals) << c.text << " / " << c.other;
    EXPECT_EQ(EqualsIgnoringCase(c.other, c.text), c.equals) << c.other << " / " << c.text;
    EXPECT_EQ(StartsWithIgnoringCase(c.text, c.other), c.starts_with) << c.text << " / " << c.other;
    EXPECT_EQ(FindIgnoringCase(c.text, c.other), c.found) << c.text << " / " << c.other;
  }
}

// "Set-Cookie: a" plus CRLF is 15 bytes, so the second header starts at 15: a search from 1 or 15
// finds it and one from 16 does not. As with std::string_view::find, an empty needle is found at a
// position equal to the size but not beyond it, and npos finds nothing.
TEST(AsciiText, FindsFromTheGivenPosition) {
  struct Case {
    std::string_view text;
    std::string_view needle;
    std::size_t from;
    std::size_t found;
  } const cases[] = {
      {"Set-Cookie: a\r\nset-cookie: b", "SET-COOKIE:", 1, 15},
      {"Set-Cookie: a\r\nset-cookie: b", "SET-COOKIE:", 15, 15},
      {"Set-Cookie: a\r\nset-cookie: b", "SET-COOKIE:", 16, kNpos},
      {"aXbxc", "x", 2, 3},
      {"abcXYZ", "xyz", 3, 3},
      {"abcabc", "ABC", 4, kNpos},
      {"abc", "", 3, 3},
      {"abc", "", 4, kNpos},
      {"abc", "a", kNpos, kNpos},
      {"abc", "", kNpos, kNpos},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindIgnoringCase(c.text, c.needle, c.from), c.found)
        << c.text << " / " << c.needle << " from " << c.from;
  }
}

}  // namespace
}  // namespace shengxia::platform
