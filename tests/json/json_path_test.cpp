/*
 * Checks how ParsePath splits a UTF-16 path into name and index segments, and how documents use
 * those segments to read, create and fail. Lookups must leave the tree unchanged, while Resolve
 * builds every missing step and replaces nodes of the wrong kind along the way. A local Describe
 * renders segments as text so each case compares as a list of strings.
 */
#include "json/json_path.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/json_document.h"

namespace shengxia::json {
namespace {

// Segments written as "name" or "[index]" for readable comparisons.
std::vector<std::u16string> Describe(const std::vector<PathSegment>& segments) {
  std::vector<std::u16string> described;
  for (const auto& segment : segments) {
    if (segment.is_index) {
      // Indexes become "[n]" text; the ASCII digits and brackets widen unit by unit into the
      // u16string.
      const std::string index = "[" + std::to_string(segment.index) + "]";
      described.emplace_back(index.begin(), index.end());
    } else {
      described.push_back(segment.name);
    }
  }
  return described;
}

TEST(JsonPath, SplitsNamesAndIndexes) {
  struct Case {
    std::u16string path;
    std::vector<std::u16string> segments;
  } const cases[] = {
      {u"scene.type", {u"scene", u"type"}},
      {u"a[1].b[2]", {u"a", u"[1]", u"b", u"[2]"}},
      {u"a[1]b", {u"a", u"[1]", u"b"}},
      {u"a\\.b", {u"a.b"}},
      {u"a\\[0\\]", {u"a[0]"}},
      {u"a\\\\b", {u"a\\b"}},
      {u"a\\xb", {u"a\\xb"}},
      {u"[0]", {u"[0]"}},
      {u"[-3]", {u"[-3]"}},
      {u"[x]", {u"[0]"}},
      {u"[12abc]", {u"[12]"}},
      {u".a..b.", {u"a", u"b"}},
      {u"a]b", {u"b"}},
      {u"场景.类型", {u"场景", u"类型"}},
      {u"", {}},
      {u"...", {}},
  };
  for (const auto& c : cases) {
    // The path is narrowed unit by unit only to build the failure message.
    EXPECT_EQ(Describe(ParsePath(c.path)), c.segments)
        << std::string(c.path.begin(), c.path.end());
  }
}

TEST(JsonPath, LooksUpWithoutChangingTheTree) {
  JsonDocument document;
  ASSERT_TRUE(document.Load(R"({"a":[10,{"b":"x"}],"o":{"p":1,"q":2}})"));
  EXPECT_EQ(document.GetText("a[1].b"), "x");
  // Position counts members in their stored order, so o[1] is q.
  EXPECT_EQ(document.GetInt("o[1]"), 2) << "an index on an object takes the member at that position";
  // Index 2 past a two-element array, a name on an array and a name on a number all give -1
  // without creating anything, as the unchanged text below confirms.
  EXPECT_EQ(document.GetType("a[2]"), -1);
  EXPECT_EQ(document.GetType("a.b"), -1);
  EXPECT_EQ(document.GetType("a[0].x"), -1);
  EXPECT_EQ(document.GetType("missing"), -1);
  EXPECT_EQ(document.ToText(), R"({"a":[10,{"b":"x"}],"o":{"p":1,"q":2}})");
  // A path with no segments, empty or only dots, names nothing for Exists.
  EXPECT_FALSE(document.Exists(""));
  EXPECT_FALSE(document.Exists("..."));
  EXPECT_TRUE(document.Exists("o.q"));
  EXPECT_EQ(document.GetCount(), 2) << "no path counts the handle's own node";
}

TEST(JsonPath, CreatesWhatIsMissing) {
  // Rows show Resolve padding an array with nulls up to the index (a[2] gives three), replacing a
  // string or an array with an object for a name step and an object with an array for an index
  // step, and leaving an existing element alone.
  struct Case {
    std::string start;
    std::string path;
    std::string result;
  } const cases[] = {
      {"{}", "a[2]", R"({"a":[null,null,null]})"},
      {"{}", "a.b.c", R"({"a":{"b":{"c":null}}})"},
      {R"({"s":"text"})", "s.x", R"({"s":{"x":null}})"},
      {R"({"s":[1,2]})", "s.x", R"({"s":{"x":null}})"},
      {R"({"o":{"k":1}})", "o[0]", R"({"o":[null]})"},
      {R"({"a":[1]})", "a[0]", R"({"a":[1]})"},
  };
  for (const auto& c : cases) {
    JsonDocument document;
    ASSERT_TRUE(document.Load(c.start));
    EXPECT_TRUE(document.Resolve(c.path).IsValid()) << c.path;
    EXPECT_EQ(document.ToText(), c.result) << c.start << " " << c.path;
  }
}

TEST(JsonPath, NegativeIndexResolvesToNothing) {
  JsonDocument document;
  ASSERT_TRUE(document.Load());
  // Resolve stops at the negative index and returns an invalid handle.
  EXPECT_FALSE(document.Resolve("a[-1]").IsValid());
  EXPECT_FALSE(document.SetText("b[-2]", "x"));
  EXPECT_EQ(document.GetType("a"), 5) << "the steps before the failing one stay created";
}

TEST(JsonPath, EscapedDotReachesANameHoldingADot) {
  JsonDocument document;
  ASSERT_TRUE(document.Load(R"({"a.b":1,"a":{"b":2}})"));
  // The escaped dot reads the member literally named a.b, while the plain dot descends into a and
  // reads b.
  EXPECT_EQ(document.GetInt("a\\.b"), 1);
  EXPECT_EQ(document.GetInt("a.b"), 2);
}

}  // namespace
}  // namespace shengxia::json
