/*
 * Runs one shared table of inputs through the parser twice, once as code page 936 text and once as
 * UTF-16, and checks the status code, the status position and the compact output of each row.
 * Inputs are written in UTF-8 and converted on the way in, and output is converted back to UTF-8
 * for comparison. Further tests cover how scalars are classified, what a failed parse leaves
 * behind, how Load reports through its outputs and how ParseInto places a parse result at a path.
 */
#include "json/json_parser.h"

#include <string>

#include <gtest/gtest.h>

#include "json/json_document.h"
#include "platform/text/cp936_codec.h"
#include "platform/text/utf_codec.h"

namespace shengxia::json {
namespace {

// One row of the grammar table; code 0 means success, and the negative codes group failures as the
// section comments in the table name them.
struct ParseCase {
  std::string input;  // UTF-8 in this file; parsed in both forms
  std::uint32_t options;
  int code;
  // For code -5 the position is one past the end of the input, e.g. "[1,2" (4 units) reports 5 and
  // "{" reports 2; success and code -2 report 0.
  int position;
  std::string output;  // compact serialization (UTF-8) when the code is 0
};

// The lenient grammar, every error code with its position, top-level
// values and escapes.
const ParseCase kCases[] = {
    // Standard forms and member order.
    {"{}", 1, 0, 0, "{}"},
    {R"({"a": "x, y", "b": [1, 2], "c": {"d": null}})", 1, 0, 0,
     R"({"a":"x, y","b":[1,2],"c":{"d":null}})"},
    {R"([[1,[2]],{"k":[{}]},true,false,null,-12,1.5e3])", 1, 0, 0,
     R"([[1,[2]],{"k":[{}]},true,false,null,-12,1.5e3])"},
    {"  \r\n\t[ 1 ,\t2 ]  ", 1, 0, 0, "[1,2]"},
    // Lenient forms.
    {"{'a':'b'}", 1, 0, 0, R"({"a":"b"})"},
    {"{a:1}", 1, 0, 0, R"({"a":1})"},
    {R"(["it's", 'say "hi"'])", 1, 0, 0, R"(["it's","say \"hi\""])"},
    {"[1 2]", 1, 0, 0, "[1 ]"},
    {R"({"a":1 2})", 1, 0, 0, R"({"a":1 })"},
    {"[,1]", 1, 0, 0, "[1]"},
    {"[1,,2,]", 1, 0, 0, "[1,2]"},
    {"[,]", 1, 0, 0, "[]"},
    {R"({"a":1,})", 1, 0, 0, R"({"a":1})"},
    {R"({"a":1,"a":2})", 1, 0, 0, R"({"a":2})"},
    {R"({"a":1,"b":2,"a":[3]})", 1, 0, 0, R"({"a":[3],"b":2})"},
    {R"({"a":1}{"b":2})", 1, 0, 0, R"({"a":1,"b":2})"},
    {R"({"a":1}[1])", 1, 0, 0, "[1]"},
    {"   ", 1, 0, 0, "{}"},
    // Top-level values.
    {"123", 1, 0, 0, "123"},
    {"  123", 1, 0, 0, "  123"},
    {R"("x")", 1, 0, 0, R"("x")"},
    {"true", 1, 0, 0, "true"},
    {"-0.5", 1, 0, 0, "-0.5"},
    {"123", 3, 0, 0, "{}"},
    {R"(  "x")", 2, 0, 0, "{}"},
    {"[1] 5", 3, 0, 0, "[1]"},
    // Numbers keep their text.
    {"[1.50, 1e+5, 1-2, .5]", 1, 0, 0, "[1.50,1e+5,1-2,.5]"},
    // Escapes in strings and names.
    {R"(["\n"])", 1, 0, 0, R"(["\r\n"])"},
    {R"(["\r\n"])", 1, 0, 0, R"(["\r\n"])"},
    {R"(["\u4e2d", "\u00E9x"])", 1, 0, 0, "[\"中\",\"éx\"]"},
    {R"(["a\u0000b"])", 1, 0, 0, R"(["ab"])"},
    {R"(["\u4e2d"])", 0, 0, 0, R"(["\\u4e2d"])"},
    {R"(["\'"])", 1, 0, 0, R"(["\\'"])"},
    {R"(["a\"b"])", 1, 0, 0, R"(["a\"b"])"},
    {R"(["\\\/\b\t\f"])", 1, 0, 0, R"(["\\\/\b\t\f"])"},
    {R"({"\na":1,"b\n":2})", 1, 0, 0, R"({"\na":1,"b\r\n":2})"},
    {R"({"a\.b":1})", 1, 0, 0, R"({"a\\.b":1})"},
    // -2: nothing to parse.
    {"", 1, -2, 0, ""},
    // -4: structure errors.
    {"{:1}", 1, -4, 1, ""},
    {R"({"a"x:1})", 1, -4, 4, ""},
    {R"({"a" "b":1})", 1, -4, 6, ""},
    {"{{}}", 1, -4, 1, ""},
    {R"({"a":1,[]})", 1, -4, 7, ""},
    // -5: containers still open.
    {"[1,2", 1, -5, 5, ""},
    {"{", 1, -5, 2, ""},
    {R"({"a":{"b":1},)", 1, -5, 14, ""},
    // -6: malformed tokens.
    {"{,\"a\":1}", 1, -6, 0, ""},
    {R"({"a":})", 1, -6, 5, ""},
    {R"({"a"})", 1, -6, 0, ""},
    {"{1}", 1, -6, 0, ""},
    {"{} x", 1, -6, 0, ""},
    {"[True]", 1, -6, 1, ""},
    {"[NULL]", 1, -6, 1, ""},
    {"[1,[2,x]]", 1, -6, 6, ""},
    {"[1}", 1, -6, 1, ""},
    {"[{]", 1, -6, 0, ""},
    {"[1[2]]", 1, -6, 1, ""},
    {"[1e5e]", 1, -6, 1, ""},
    {R"({"a":1 : 2})", 1, -6, 5, ""},
    // -7: a quote still open.
    {R"({"a":"x)", 1, -7, 2, ""},
    {R"(["abc)", 1, -7, 1, ""},
    {"['abc\"]", 1, -7, 1, ""},
    // Backslashes at the very end never read past the text.
    {"[\"\\", 1, -7, 1, ""},
    {"[\"\\u", 1, -7, 1, ""},
    {"{\"\\u12", 1, -6, 0, ""},
    {"\"\\", 1, -6, 0, ""},
    {"[1,\\", 1, -6, 3, ""},
};

// Failure message naming the row, since every row is checked inside one loop and would otherwise
// be indistinguishable.
std::string Describe(const ParseCase& c) {
  return "input: " + c.input + "  options: " + std::to_string(c.options);
}

TEST(JsonParser, TextFormFollowsTheGrammarTable) {
  for (const auto& c : kCases) {
    JsonDocument document;
    ParseStatus status;
    // The UTF-8 row is converted to code page 936 first, so rows whose output holds Chinese or
    // accented text exercise the multibyte path on the way back.
    const bool ok = document.Parse(platform::Utf8ToCp936(c.input), c.options, &status);
    EXPECT_EQ(status.code, c.code) << Describe(c);
    EXPECT_EQ(status.position, c.position) << Describe(c);
    // The boolean result must agree with the status: true exactly when the code is 0.
    EXPECT_EQ(ok, c.code == 0) << Describe(c);
    if (c.code == 0) {
      // Output is compared only on success, since failing rows carry an empty expected text.
      EXPECT_EQ(platform::Cp936ToUtf8(document.ToText()), c.output) << Describe(c);
    }
  }
}

TEST(JsonParser, WideFormFollowsTheGrammarTable) {
  for (const auto& c : kCases) {
    JsonDocument document;
    ParseStatus status;
    // Every input in the table is ASCII, so a position counted in UTF-16 units matches the one
    // counted in code page 936 bytes and both forms share the same expected positions.
    document.ParseWide(platform::Utf8ToUtf16(c.input), c.options, &status);
    EXPECT_EQ(status.code, c.code) << Describe(c);
    EXPECT_EQ(status.position, c.position) << Describe(c);
    if (c.code == 0) {
      EXPECT_EQ(platform::Utf16ToUtf8(document.ToTextWide()), c.output) << Describe(c);
    }
  }
}

TEST(JsonParser, ClassifiesScalarsByKind) {
  JsonDocument document;
  ASSERT_TRUE(document.Parse(R"([null, 1.5, 12, true, "s", [], {}, -12, 1e5, 1-2])"));
  // Kinds as the test pairs them: 0 null, 1 a non-integer number, 2 an integer, 3 boolean, 4
  // string, 5 array, 6 object; -12 counts as an integer, while 1e5 and the text 1-2 count as
  // non-integer numbers.
  const int expected[] = {0, 1, 2, 3, 4, 5, 6, 2, 1, 1};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(document.GetByIndex({}, i).GetType(), expected[i]) << i;
  }
  // The stored text 1-2 reads as the real 1.0, and a null element has no number text at all.
  EXPECT_EQ(document.GetReal("[9]"), 1.0);
  EXPECT_EQ(document.GetNumberText("[0]"), "");
  // With no path the kind is the root's own, the array's 5.
  EXPECT_EQ(document.GetType(), 5);
}

TEST(JsonParser, FailureLeavesTheTargetEmptyWithItsKind) {
  JsonDocument document;
  ASSERT_TRUE(document.Parse(R"({"keep":1})"));
  // The unclosed { fails with -5 after the leading bracket has already turned the root into an
  // array.
  EXPECT_FALSE(document.Parse("[1,2,{"));
  EXPECT_EQ(document.GetType(), 5) << "converted to an array by the bracket";
  EXPECT_EQ(document.GetCount(), 0);
  // The half-built elements are dropped, so only the empty array remains, and a later Parse
  // replaces it as usual.
  EXPECT_EQ(document.ToText(), "[]");
  EXPECT_TRUE(document.Parse(R"({"again":true})"));
  EXPECT_EQ(document.ToText(), R"({"again":true})");
}

TEST(JsonParser, LoadStartsANewDocumentAndReportsThroughItsOutputs) {
  JsonDocument document;
  // Preset to -9 so the test can see which fields Load writes.
  ParseStatus status{-9, -9};
  // With no text Load resets the document to an empty object and parses nothing, so status keeps
  // -9 and the result is false; the next call, without a status, returns true.
  EXPECT_FALSE(document.Load(std::nullopt, std::nullopt, &status))
      << "without text the result reflects the code already held";
  EXPECT_EQ(status.code, -9);
  EXPECT_EQ(document.ToText(), "{}");
  EXPECT_TRUE(document.Load());

  // Three units of input with an array still open, so the position is 4.
  EXPECT_FALSE(document.Load("[1,", std::nullopt, &status));
  EXPECT_EQ(status.code, -5);
  EXPECT_EQ(status.position, 4);
  EXPECT_TRUE(document.IsValid()) << "a failed load leaves an empty, valid document";

  // LoadWide reports through the same status, setting it to 0 on success.
  EXPECT_TRUE(document.LoadWide(u"{\"w\":\"宽\"}", std::nullopt, &status));
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(document.GetTextWide(u"w"), u"宽");
}

TEST(JsonParser, ParsesIntoAPathAndStopsAtAZeroUnit) {
  JsonDocument document;
  ASSERT_TRUE(document.Load(R"({"a":{"b":1}})"));
  // ParseInto creates the missing member c under a and places the parsed array there, beside the
  // existing b.
  EXPECT_TRUE(document.ParseInto("a.c", "[1,2]"));
  EXPECT_EQ(document.ToText(), R"({"a":{"b":1,"c":[1,2]}})");
  // An empty text fails as nothing to parse, and a negative index fails while resolving the path.
  EXPECT_FALSE(document.ParseInto("a.b", ""));
  EXPECT_FALSE(document.ParseInto("x[-1]", "1"));
  // The view holds 11 units with a zero right after [7]; parsing stops at the zero, so the
  // trailing text never reaches the grammar.
  EXPECT_TRUE(document.ParseIntoWide(u"z", std::u16string_view(u"[7]\0garbage", 11)));
  EXPECT_EQ(document.ToText("z"), "[7]");
}

}  // namespace
}  // namespace shengxia::json
