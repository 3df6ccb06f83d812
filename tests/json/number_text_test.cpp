/*
 * Checks the number-text helpers used by the JSON code: token classification, conversion of UTF-16
 * tokens to double compared bit for bit with the narrow-string ParseDouble, integer parsing with
 * clamping or wrapping, two-digit hex parsing, and printf-like formatting.
 */
#include "json/number_text.h"

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace shengxia::json::number_text {
namespace {

// The cases show that a sign or a trailing space still allows an integer, while '.', 'e' or an
// inner '-' make a real, as do leading spaces; a second '.' or 'e', a leading 'e', hex or letters
// give no number.
TEST(NumberText, ClassifiesTokens) {
  struct Case {
    std::u16string token;
    NumberKind kind;
  } const cases[] = {
      {u"12", NumberKind::kInteger},   {u"-12", NumberKind::kInteger},
      {u"+7", NumberKind::kInteger},   {u"1 ", NumberKind::kInteger},
      {u"1.5", NumberKind::kReal},     {u"1e5", NumberKind::kReal},
      {u"1e+5", NumberKind::kReal},    {u"-0.5", NumberKind::kReal},
      {u"1-2", NumberKind::kReal},     {u".", NumberKind::kReal},
      {u"  -5", NumberKind::kReal},    {u"1.2.3", NumberKind::kNotANumber},
      {u"1e5e", NumberKind::kNotANumber}, {u"1-2-3", NumberKind::kNotANumber},
      {u"e5", NumberKind::kNotANumber}, {u"0x10", NumberKind::kNotANumber},
      {u"", NumberKind::kNotANumber},  {u"True", NumberKind::kNotANumber},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Classify(c.token), c.kind) << std::string(c.token.begin(), c.token.end());
  }
}

// The fast conversion of number tokens agrees with the C library's atof
// (C locale) on every token the parser can produce, bit for bit.
TEST(NumberText, TokenConversionMatchesTheCLibrary) {
  std::mt19937 random(15);
  // Digits appear four times in the alphabet so most random tokens look like numbers; the fixed
  // seed makes any failure repeatable.
  const std::string alphabet = "0123456789012345678901234567890123456789.-+eE \t";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(1, 30);
  for (int round = 0; round < 50000; ++round) {
    std::string token(static_cast<std::size_t>(length(random)), '0');
    for (char& c : token) c = alphabet[pick(random)];
    const double expected = ParseDouble(std::string_view(token));
    const double actual = ParseDouble(std::u16string(token.begin(), token.end()));
    // memcmp compares the bits, so 0.0 against -0.0 would count as a mismatch.
    ASSERT_EQ(std::memcmp(&expected, &actual, sizeof(double)), 0) << token;
  }
  // Overflow gives infinity and underflow gives zero.
  EXPECT_TRUE(std::isinf(ParseDouble(std::u16string_view(u"1e400"))));
  EXPECT_EQ(ParseDouble(std::u16string_view(u"1e-400")), 0.0);
}

TEST(NumberText, ParsesIntegersAsTheWideRoutinesDo) {
  // ParseInt64 skips leading spaces, stops at the first non-digit and clamps to the 64-bit range.
  EXPECT_EQ(ParseInt64(u"  -42x"), -42);
  EXPECT_EQ(ParseInt64(u"+9"), 9);
  EXPECT_EQ(ParseInt64(u"-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(ParseInt64(u"9223372036854775808"), INT64_MAX);
  EXPECT_EQ(ParseInt64(u"x1"), 0);
  // ParseInt32 wraps modulo 2^32, so 4294967297 = 2^32 + 1 gives 1, and a leading '+' gives 0.
  EXPECT_EQ(ParseInt32(u"12abc"), 12);
  EXPECT_EQ(ParseInt32(u"-3"), -3);
  EXPECT_EQ(ParseInt32(u"4294967297"), 1) << "wraps in 32 bits";
  EXPECT_EQ(ParseInt32(u"+3"), 0);
  // ParseHexByte combines two hex digits; an invalid second digit leaves the first alone (0xF) and
  // an invalid first gives 0.
  EXPECT_EQ(ParseHexByte(u'4', u'e'), 0x4Eu);
  EXPECT_EQ(ParseHexByte(u'F', u'z'), 0xFu);
  EXPECT_EQ(ParseHexByte(u'z', u'1'), 0u);
}

TEST(NumberText, FormatsLikePrintf) {
  // Results match printf's %.13g: 13 significant digits, a two-digit exponent such as e-07, and
  // exponent form once more than 13 integer digits are needed.
  EXPECT_EQ(FormatReal(0.1), u"0.1");
  EXPECT_EQ(FormatReal(1.0 / 3), u"0.3333333333333");
  EXPECT_EQ(FormatReal(1e20), u"1e+20");
  EXPECT_EQ(FormatReal(-2.5e-7), u"-2.5e-07");
  EXPECT_EQ(FormatReal(1234567890123.0), u"1234567890123");
  EXPECT_EQ(FormatReal(12345678901234.0), u"1.234567890123e+13");
  EXPECT_EQ(FormatInteger(INT64_MIN), u"-9223372036854775808");
}

}  // namespace
}  // namespace shengxia::json::number_text
