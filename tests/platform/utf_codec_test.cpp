#include "platform/text/utf_codec.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

namespace shengxia::platform {
namespace {

struct DecodeCase {
  const char* name;
  std::string utf8;
  std::u16string expected;
};

TEST(UtfCodec, ReplacesEachMaximalIllFormedSubpartOnce) {
  const DecodeCase cases[] = {
      {"ascii", "abc", u"abc"},
      {"two, three and four bytes", "\xC3\xA9\xE4\xBD\xA0\xF0\x9F\x98\x80", u"é你\U0001F600"},
      {"stray continuation", "a\x80" "b", u"a\uFFFDb"},
      {"overlong two-byte form", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three-byte form", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"invalid lead byte", "\xF5\x80", u"\uFFFD\uFFFD"},
      {"truncated at the end", "x\xE4\xBD", u"x\uFFFD"},
      {"truncated before ascii", "\xF0\x9F\x98z", u"\uFFFDz"},
      {"truncated before another lead", "\xE4\xC3\xA9", u"\uFFFDé"},
      {"last valid code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.expected) << c.name;
  }
}

TEST(UtfCodec, WritesLoneSurrogatesAsReplacementCharacters) {
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', char16_t(0xD800)}), "a\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDC00), u'b'}), "\xEF\xBF\xBD" "b");
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(UtfCodec, RoundTripsEveryCodePoint) {
  for (char32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
    if (code_point >= 0xD800 && code_point <= 0xDFFF) continue;
    std::u16string units;
    if (code_point < 0x10000) {
      units += static_cast<char16_t>(code_point);
    } else {
      units += static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF));
    }
    ASSERT_EQ(Utf8ToUtf16(Utf16ToUtf8(units)), units) << std::hex << static_cast<std::uint32_t>(code_point);
  }
}

TEST(UtfCodec, DecodesRandomBytesStably) {
  std::mt19937 random(8);
  std::uniform_int_distribution<int> byte(0, 255), length(0, 40);
  for (int round = 0; round < 20000; ++round) {
    std::string input(static_cast<std::size_t>(length(random)), '\0');
    for (char& c : input) c = static_cast<char>(round % 2 ? byte(random) : 0x80 | byte(random));
    const std::u16string decoded = Utf8ToUtf16(input);
    ASSERT_LE(decoded.size(), input.size());
    ASSERT_EQ(Utf8ToUtf16(Utf16ToUtf8(decoded)), decoded);
  }
}

TEST(UtfCodec, TellsWellFormedUtf8FromTheRest) {
  struct Case {
    std::string text;
    bool valid;
  } const cases[] = {
      {"", true},
      {"plain ASCII\t\r\n", true},
      {"\xE4\xBD\xA0\xE5\xA5\xBD", true},          // 你好
      {"\xF0\x9F\x98\x80", true},                  // U+1F600
      {"\xEF\xBF\xBD", true},                      // U+FFFD itself
      {"\xF4\x8F\xBF\xBF", true},                  // U+10FFFF
      {std::string("a\0b", 3), true},                // a zero byte is UTF-8
      {"\x80", false},                              // stray continuation
      {"\xE4\xBD", false},                          // truncated
      {"\xC0\xAF", false},                          // overlong
      {"\xE0\x80\xAF", false},                      // overlong, three bytes
      {"\xED\xA0\x80", false},                      // surrogate
      {"\xF4\x90\x80\x80", false},                  // above U+10FFFF
      {"\xFF", false},
      {"ok\xE4\xBD\xA0\xE5", false},                // truncated at the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.text), c.valid) << ::testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace shengxia::platform
