/*
 * Checks what ToText and ToTextWide write: compact output in member order, the pretty layout,
 * which characters get escaped, numbers written from their stored text, the node at a path, and
 * the code page 936 conversion of characters with no form there.
 */
#include <string>

#include <gtest/gtest.h>

#include "json/json_document.h"

namespace shengxia::json {
namespace {

TEST(JsonSerializer, WritesCredentialsCompactly) {
  JsonDocument document;
  ASSERT_TRUE(document.Load());
  ASSERT_TRUE(document.SetText("appkey", "x"));
  ASSERT_TRUE(document.SetText("token", "y"));
  // Members come out in the order they were set, with no spaces.
  EXPECT_EQ(document.ToText(), R"({"appkey":"x","token":"y"})");
  EXPECT_EQ(document.ToTextWide(), uR"({"appkey":"x","token":"y"})");
}

TEST(JsonSerializer, IndentsObjectsButKeepsArraysOnOneLine) {
  // Pretty output puts each object member on its own line, tab-indented to its depth, with CR LF
  // breaks; arrays stay on one line, yet an object inside an array is still indented by its full
  // depth, counting the array as a level.
  struct Case {
    std::string input;
    std::string pretty;
  } const cases[] = {
      {R"({"a":1,"b":{"c":[1,2]}})",
       "{\r\n\t\"a\":1,\r\n\t\"b\":{\r\n\t\t\"c\":[1,2]\r\n\t}\r\n}"},
      {"{}", "{\r\n}"},
      {R"({"e":{}})", "{\r\n\t\"e\":{\r\n\t}\r\n}"},
      {R"({"l":[{"m":1}]})", "{\r\n\t\"l\":[{\r\n\t\t\t\"m\":1\r\n\t\t}]\r\n}"},
      {"[1,{\"a\":[]}]", "[1,{\r\n\t\t\"a\":[]\r\n\t}]"},
  };
  for (const auto& c : cases) {
    JsonDocument document;
    ASSERT_TRUE(document.Load(c.input));
    EXPECT_EQ(document.ToText({}, true), c.pretty) << c.input;
  }
}

TEST(JsonSerializer, EscapesOnlyTheDescribedCharacters) {
  JsonDocument document;
  ASSERT_TRUE(document.Load());
  ASSERT_TRUE(document.SetTextWide(u"s", u"a/b\\c\"d\r\n\t\b\f\x01'é"));
  ASSERT_TRUE(document.SetTextWide(u"n\"ame", u""));
  // With escaping on, slash, backslash, quote, CR, LF, tab, backspace and form feed get escapes in
  // values and names alike, while the 0x01 control, the apostrophe and é are written as they are.
  EXPECT_EQ(document.ToTextWide(), u"{\"s\":\"a\\/b\\\\c\\\"d\\r\\n\\t\\b\\f\x01'é\",\"n\\\"ame\":\"\"}");
  // Turning the third argument off writes every character raw, quotes inside names included.
  EXPECT_EQ(document.ToTextWide({}, false, false), u"{\"s\":\"a/b\\c\"d\r\n\t\b\f\x01'é\",\"n\"ame\":\"\"}");
}

TEST(JsonSerializer, WritesNumbersFromTheirStoredText) {
  JsonDocument document;
  ASSERT_TRUE(document.Load("[1.50, -0, 1E5, 0.1]"));
  // SetReal 0.1 over a stored 0.1 still writes 0.1, and 1.50, -0 and 1E5 keep their original
  // spelling.
  ASSERT_TRUE(document.SetReal("[3]", 0.1));
  EXPECT_EQ(document.ToText(), "[1.50,-0,1E5,0.1]");
  // Kind 4 makes a string node, whose empty value writes as two quotes.
  JsonNode* empty_string = document.NewNode(4);
  ASSERT_NE(empty_string, nullptr);
  EXPECT_EQ(JsonHandle(empty_string).ToText(), "\"\"");
}

TEST(JsonSerializer, WritesTheNodeAtAPathAndNothingForAMissingOne) {
  JsonDocument document;
  ASSERT_TRUE(document.Load(R"({"a":{"b":[true]}})"));
  EXPECT_EQ(document.ToText("a.b"), "[true]");
  EXPECT_EQ(document.ToText("a.x"), "");
  EXPECT_EQ(document.ToTextWide(u"a.x"), u"");
  // Start capacities of 1 and -5 both still give the full text.
  EXPECT_EQ(document.ToText("a", false, true, 1), R"({"b":[true]})") << "tiny start capacity";
  EXPECT_EQ(document.ToText("a", false, true, -5), R"({"b":[true]})");
}

TEST(JsonSerializer, ConvertsCharactersWithoutACodePage936FormToQuestionMarks) {
  JsonDocument document;
  ASSERT_TRUE(document.LoadWide(u"[\"\U0001F600中\"]"));
  // The supplementary character becomes a single ?, while 中 keeps its two code page 936 bytes.
  EXPECT_EQ(document.ToText(), "[\"?\xD6\xD0\"]");
}

}  // namespace
}  // namespace shengxia::json
