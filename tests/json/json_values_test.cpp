/*
 * Checks how a JsonDocument reads each node kind through its six typed getters and how its setters
 * write values back as text. A table of GetterCase rows gives the expected answer of every getter
 * for each path, and one loop checks them all against a single loaded document. Further tests
 * cover number formatting by the setters, replacement of whole subtrees, conversion between code
 * page 936 and UTF-16, and clamping of out-of-range numbers.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "json/json_document.h"
#include "platform/text/cp936_codec.h"

namespace shengxia::json {
namespace {

// One node of each kind, with the getters' answers.
struct GetterCase {
  std::string path;
  std::string text;
  // What GetNumberText gives: the source token for numbers and booleans, and empty for every other
  // kind.
  std::string number_text;
  bool boolean;
  double real;
  std::int64_t int64;
  // GetInt's answer; it differs from int64 where a value needs more than 32 bits or a string
  // starts with spaces.
  std::int32_t int32;
};

TEST(JsonValues, GettersAnswerForEveryKind) {
  JsonDocument document;
  ASSERT_TRUE(document.Load(R"({"null":null,"real":-2.7,"small":1e-8,"half":0.5,)"
                            R"("int":4294967296,"neg":-5,"true":true,"false":false,)"
                            R"("str":"12abc","word":"abc","strtrue":"true","spaced":"  -42x",)"
                            R"("padded":"  7","arr":[1],"obj":{"k":1},"decimal":1.50,"r399":3.99})"));
  // Rows show reals truncating toward zero (-2.7 to -2, 3.99 to 3), 1e-8 reading false while 0.5
  // reads true, "1.50" keeping its source token, and strings with leading spaces giving their
  // number to GetInt64 but 0 to GetInt.
  const GetterCase cases[] = {
      {"null", "", "", false, 0.0, 0, 0},
      {"real", "-2.7", "-2.7", true, -2.7, -2, -2},
      {"small", "1e-8", "1e-8", false, 1e-8, 0, 0},
      {"half", "0.5", "0.5", true, 0.5, 0, 0},
      {"int", "4294967296", "4294967296", true, 4294967296.0, 4294967296LL, 0},
      {"neg", "-5", "-5", true, -5.0, -5, -5},
      {"true", "true", "true", true, 1.0, 1, 1},
      {"false", "false", "false", false, 0.0, 0, 0},
      {"str", "12abc", "", false, 12.0, 12, 12},
      {"word", "abc", "", false, 0.0, 0, 0},
      {"strtrue", "true", "", false, 0.0, 0, 0},
      {"spaced", "  -42x", "", false, -42.0, -42, 0},
      {"padded", "  7", "", false, 7.0, 7, 0},
      {"arr", "", "", false, 0.0, 0, 0},
      {"obj", "", "", false, 0.0, 0, 0},
      {"decimal", "1.50", "1.50", true, 1.5, 1, 1},
      {"r399", "3.99", "3.99", true, 3.99, 3, 3},
      {"missing", "", "", false, 0.0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(document.GetText(c.path), c.text) << c.path;
    EXPECT_EQ(document.GetNumberText(c.path), c.number_text) << c.path;
    EXPECT_EQ(document.GetBool(c.path), c.boolean) << c.path;
    EXPECT_DOUBLE_EQ(document.GetReal(c.path), c.real) << c.path;
    EXPECT_EQ(document.GetInt64(c.path), c.int64) << c.path;
    EXPECT_EQ(document.GetInt(c.path), c.int32) << c.path;
  }
}

TEST(JsonValues, SettersStoreTheDescribedTexts) {
  JsonDocument document;
  ASSERT_TRUE(document.Load());
  // Reals are written with 13 significant digits in printf %g style, so 1/3 becomes
  // 0.3333333333333, 1e20 becomes 1e+20 and 2.0 becomes 2.
  EXPECT_TRUE(document.SetReal("tenth", 0.1));
  EXPECT_TRUE(document.SetReal("third", 1.0 / 3));
  EXPECT_TRUE(document.SetReal("big", 1e20));
  EXPECT_TRUE(document.SetReal("whole", 2.0));
  EXPECT_TRUE(document.SetInt("int", -5));
  EXPECT_TRUE(document.SetInt64("int64", INT64_MIN));
  EXPECT_TRUE(document.SetBool("yes", true));
  EXPECT_TRUE(document.SetNull("nothing"));
  // Each setter on a missing path appends a new member, so the text lists them in call order.
  EXPECT_TRUE(document.SetText("empty", ""));
  EXPECT_EQ(document.ToText(),
            R"({"tenth":0.1,"third":0.3333333333333,"big":1e+20,"whole":2,"int":-5,)"
            R"("int64":-9223372036854775808,"yes":true,"nothing":null,"empty":""})");
  EXPECT_EQ(document.GetInt64("int"), -5);
  // SetInt gives kind 2, and an empty text still gives kind 4, the string kind.
  EXPECT_EQ(document.GetType("int"), 2);
  EXPECT_EQ(document.GetType("empty"), 4);
}

TEST(JsonValues, SettersReplaceWholeSubtreesAndKeepTheMemberInPlace) {
  JsonDocument document;
  ASSERT_TRUE(document.Load(R"({"a":{"x":[1,2]},"b":2})"));
  // Setting a scalar on an object member discards the object and keeps the member in its place.
  EXPECT_TRUE(document.SetText("a", "flat"));
  EXPECT_EQ(document.ToText(), R"({"a":"flat","b":2})");
  EXPECT_TRUE(document.SetNull("a"));
  EXPECT_EQ(document.GetNumberText("a"), "");
  EXPECT_TRUE(document.SetText("appkey", "k"));
  EXPECT_EQ(document.ToText(), R"({"a":null,"b":2,"appkey":"k"})");
}

TEST(JsonValues, ChineseTextRoundTripsThroughCodePage936) {
  const std::string chinese = platform::Utf8ToCp936("声匣语音合成");
  JsonDocument document;
  ASSERT_TRUE(document.Load());
  EXPECT_TRUE(document.SetText("name", chinese));
  EXPECT_EQ(document.GetText("name"), chinese);
  EXPECT_EQ(document.GetTextWide(u"name"), u"声匣语音合成");
  // U+1F600 has no code page 936 form and is stored as '?'; an embedded NUL ends the stored text.
  EXPECT_TRUE(document.SetTextWide(u"emoji", u"a\U0001F600b"));
  EXPECT_EQ(document.GetText("emoji"), "a?b") << "no code page 936 form";
  EXPECT_TRUE(document.SetTextWide(u"cut", std::u16string_view(u"ab\0cd", 5)));
  EXPECT_EQ(document.GetTextWide(u"cut"), u"ab");
}

TEST(JsonValues, OutOfRangeRealsSaturateInIntegerGetters) {
  JsonDocument document;
  ASSERT_TRUE(document.Load(R"([1e300, -1e300, 99999999999999999999999])"));
  // Reals beyond the 64-bit range clamp to INT64_MAX or INT64_MIN.
  EXPECT_EQ(document.GetInt64("[0]"), INT64_MAX);
  EXPECT_EQ(document.GetInt64("[1]"), INT64_MIN);
  EXPECT_EQ(document.GetInt64("[2]"), INT64_MAX) << "an integer token beyond 64 bits saturates";
  // INT64_MAX is 0x7FFFFFFFFFFFFFFF, so its lower half is 0xFFFFFFFF, which is -1 as a signed
  // 32-bit value.
  EXPECT_EQ(document.GetInt("[0]"), -1) << "the low 32 bits";
}

}  // namespace
}  // namespace shengxia::json
