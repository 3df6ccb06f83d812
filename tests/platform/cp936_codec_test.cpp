/*
 * Checks the conversions between code page 936 and UTF-16 and UTF-8 against the C library's iconv.
 * Every single byte and every lead-trail pair is decoded, and every BMP code unit outside the
 * surrogate range is encoded. Hand-made cases then cover invalid input, and a seeded random run
 * checks round trips. Iconv wraps one converter handle, and FromUtf16Le and ToUtf16Le move between
 * iconv's little-endian bytes and char16_t units.
 */
#include "platform/text/cp936_codec.h"

#include <iconv.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace shengxia::platform {
namespace {

// The C library's converter is the reference for what code page 936 maps.
class Iconv {
 public:
  // iconv_open signals failure with (iconv_t)-1, which ok() tests and the destructor avoids
  // closing.
  Iconv(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  ~Iconv() {
    if (ok()) iconv_close(handle_);
  }
  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // The converted bytes, or nullopt when the input is rejected.
  std::optional<std::string> Convert(std::string input) const {
    std::string output(input.size() * 4 + 8, '\0');
    char* in = input.data();
    char* out = output.data();
    std::size_t in_left = input.size();
    std::size_t out_left = output.size();
    // Calling iconv with no input resets its shift state, so one conversion carries nothing over
    // from the last.
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    // Input left unconsumed, as with a lead byte that has no trail, counts as rejected too.
    if (iconv(handle_, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) ||
        in_left != 0) {
      return std::nullopt;
    }
    output.resize(output.size() - out_left);
    return output;
  }

 private:
  iconv_t handle_;
};

std::u16string FromUtf16Le(const std::string& bytes) {
  std::u16string units;
  // Joins the low byte and then the high byte into one unit; an odd byte left at the end is
  // dropped.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   static_cast<unsigned char>(bytes[i + 1]) << 8);
  }
  return units;
}

std::string ToUtf16Le(char16_t unit) {
  return {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
}

TEST(Cp936Codec, DecodesEveryByteAndPairAsTheSystemConverterDoes) {
  const Iconv decoder("UTF-16LE", "CP936");
  ASSERT_TRUE(decoder.ok());
  int mapped = 0;
  for (unsigned first = 0; first <= 0xFF; ++first) {
    const std::string single(1, static_cast<char>(first));
    if (const auto expected = decoder.Convert(single)) {
      EXPECT_EQ(Cp936ToUtf16(single), FromUtf16Le(*expected)) << std::hex << first;
    }
    // Only 0x81 to 0xFE start a pair, and every trail from 0x40 to 0xFE is tried after each.
    if (first < 0x81 || first > 0xFE) continue;
    for (unsigned second = 0x40; second <= 0xFE; ++second) {
      const std::string pair{static_cast<char>(first), static_cast<char>(second)};
      const auto expected = decoder.Convert(pair);
      const std::u16string decoded = Cp936ToUtf16(pair);
      // A pair counts as mapped when iconv turns it into exactly one UTF-16 unit; then it must
      // also encode back to the same two bytes.
      if (expected && expected->size() == 2) {
        ++mapped;
        ASSERT_EQ(decoded, FromUtf16Le(*expected)) << std::hex << first << ' ' << second;
        ASSERT_EQ(Utf16ToCp936(decoded), pair) << std::hex << first << ' ' << second;
      } else if (second < 0x80) {
        // Unmapped pair with an ASCII second byte: the ASCII byte survives.
        ASSERT_EQ(decoded, (std::u16string{u'\uFFFD', static_cast<char16_t>(second)}));
      } else {
        ASSERT_EQ(decoded, u"\uFFFD") << std::hex << first << ' ' << second;
      }
    }
  }
  // Pins the number of mapped pairs, so the comparisons above cannot pass by iconv mapping fewer
  // pairs.
  EXPECT_EQ(mapped, 21791);
}

TEST(Cp936Codec, EncodesEveryBmpCharacterAsTheSystemConverterDoes) {
  const Iconv encoder("CP936", "UTF-16LE");
  ASSERT_TRUE(encoder.ok());
  for (unsigned unit = 1; unit <= 0xFFFF; ++unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;
    const auto expected = encoder.Convert(ToUtf16Le(static_cast<char16_t>(unit)));
    const std::u16string character(1, static_cast<char16_t>(unit));
    // Where iconv refuses the unit, the encoder must write a question mark.
    ASSERT_EQ(Utf16ToCp936(character), expected.value_or("?")) << std::hex << unit;
  }
}

struct DecodeCase {
  const char* name;
  std::string cp936;
  std::u16string expected;
};

TEST(Cp936Codec, ReplacesInvalidInputWithoutSwallowingAscii) {
  // In the case FE C4 E3, FE C4 is an unmapped pair with a high trail and yields one U+FFFD, then
  // E3 is a lead byte at the end and yields another. In 81 7F C4 E3, 0x7F is not a trail byte, so
  // it survives and C4 E3 decodes as a pair.
  const DecodeCase cases[] = {
      {"empty", "", u""},
      {"lead byte at the end", "a\x81", u"a\uFFFD"},
      {"lead byte before a non-trail byte", "\x81 b", u"\uFFFD b"},
      {"lead byte before a zero byte", std::string("\xB0\0c", 3), std::u16string(u"\uFFFD\0c", 3)},
      {"0xFF maps to nothing", "\xFF" "A", u"\uFFFDA"},
      {"unmapped pair, ASCII trail kept", "\xA1\x40x", u"\uFFFD@x"},
      {"unmapped pair, high trail consumed", "\xAA\xA1y", u"\uFFFDy"},
      {"unmapped high pair consumed whole", "\xFE\xC4\xE3", u"\uFFFD\uFFFD"},
      {"lead byte before DEL then a pair", "\x81\x7F\xC4\xE3", u"\uFFFD\x7F\u4F60"},
      {"euro sign", "1\x80", u"1\u20AC"},
      {"mixed text", "\xC4\xE3\xBA\xC3 world", u"你好 world"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp936ToUtf16(c.cp936), c.expected) << c.name;
  }
}

struct EncodeCase {
  const char* name;
  std::u16string utf16;
  std::string expected;
};

TEST(Cp936Codec, WritesAQuestionMarkForCharactersWithoutAForm) {
  // A surrogate pair is one character and gives one question mark; a surrogate without its partner
  // also gives one.
  const EncodeCase cases[] = {
      {"replacement character", u"a\uFFFDb", "a?b"},
      {"hangul", u"\uAC00", "?"},
      {"supplementary character gives one mark", u"x\U0001F600y", "x?y"},
      {"lone high surrogate", std::u16string{u'a', char16_t(0xD83D), u'b'}, "a?b"},
      {"lone low surrogate at the end", std::u16string{u'a', char16_t(0xDE00)}, "a?"},
      {"euro sign is one byte", u"\u20AC", "\x80"},
      {"zero unit kept", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16ToCp936(c.utf16), c.expected) << c.name;
  }
}

TEST(Cp936Codec, ConvertsToAndFromUtf8) {
  EXPECT_EQ(Cp936ToUtf8("\xC4\xE3\xBA\xC3-1"), "你好-1");
  EXPECT_EQ(Utf8ToCp936("生成成功"), "\xC9\xFA\xB3\xC9\xB3\xC9\xB9\xA6");
  // Each of the two bytes that are not valid UTF-8 becomes its own question mark.
  EXPECT_EQ(Utf8ToCp936("bad \xC0\x80 utf8"), "bad ?? utf8");
}

// Random bytes under the sanitizers: decoding never reads past the input,
// and what it decodes is stable under a round trip through the encoder
// (only the replacement characters turn into "?").
TEST(Cp936Codec, DecodesRandomBytesStably) {
  // The fixed seed makes every run see the same inputs.
  std::mt19937 random(936);
  std::uniform_int_distribution<int> byte(0, 255), length(0, 40);
  for (int round = 0; round < 20000; ++round) {
    std::string input(static_cast<std::size_t>(length(random)), '\0');
    // Odd rounds use any byte; even rounds set the high bit on each, so lead and trail bytes
    // dominate.
    for (char& c : input) c = static_cast<char>(round % 2 ? byte(random) : 0x80 | byte(random));
    const std::u16string decoded = Cp936ToUtf16(input);
    // Every decoded unit uses at least one input byte.
    ASSERT_LE(decoded.size(), input.size());
    std::u16string expected = decoded;
    std::replace(expected.begin(), expected.end(), u'\uFFFD', u'?');
    // U+FFFD has no CP936 form, so the encoder writes '?' for it, which decodes back as '?'; every
    // other unit must survive unchanged.
    ASSERT_EQ(Cp936ToUtf16(Utf16ToCp936(decoded)), expected);
  }
}

}  // namespace
}  // namespace shengxia::platform
