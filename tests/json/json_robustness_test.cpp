// Deep nesting, failing allocations and hostile input.

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "json/heap.h"
#include "json/json_document.h"

namespace shengxia::json {
namespace {

// Depth used by the nesting tests; 100000 levels must parse, write, clear and free without
// failing.
constexpr int kDepth = 100000;

std::string NestedArrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Builds depth objects each holding one member "a", with 1 innermost, e.g. depth 2 gives
// {"a":{"a":1}}.
std::string NestedObjects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  text += std::string(depth, '}');
  return text;
}

TEST(JsonRobustness, DeepArraysParseSerializeClearAndFree) {
  const std::string text = NestedArrays(kDepth);
  JsonDocument document;
  ASSERT_TRUE(document.Parse(text));
  EXPECT_EQ(document.ToText(), text);
  // Clear keeps the root's array kind and drops all 100000 nested levels beneath it.
  document.Clear();
  EXPECT_EQ(document.ToText(), "[]");
  ASSERT_TRUE(document.Parse(text));
  document.Free();
  EXPECT_FALSE(document.IsValid());
}

TEST(JsonRobustness, DeepObjectsParseSerializeAndRelease) {
  const std::string text = NestedObjects(kDepth);
  JsonDocument document;
  ASSERT_TRUE(document.Load(text));
  EXPECT_EQ(document.ToText(), text);
  // Replacing member a with a string must release the whole nested chain under it.
  EXPECT_TRUE(document.SetText("a", "flat")) << "releases the whole deep subtree";
  EXPECT_EQ(document.ToText(), R"({"a":"flat"})");
  ASSERT_TRUE(document.Parse(text));
  EXPECT_TRUE(document.RemoveMember({}, "a"));
  EXPECT_EQ(document.ToText(), "{}");
}

TEST(JsonRobustness, DeepPrettyOutputIndentsEveryLevel) {
  const std::string text = NestedObjects(300);
  JsonDocument document;
  ASSERT_TRUE(document.Load(text));
  const std::string pretty = document.ToText({}, true);
  // "{" CR LF, then per level d < 300: d TABs, "a":{ CR LF.
  const std::size_t innermost = 3 + 299 * 300 / 2 + 299 * 7;
  EXPECT_EQ(pretty.find(std::string(300, '\t') + "\"a\":1"), innermost)
      << "the innermost member is indented by its depth";
  JsonDocument again;
  // Reloading the pretty form must give back the compact text, so the tabs and CR LF breaks are
  // read as whitespace.
  ASSERT_TRUE(again.Load(pretty));
  EXPECT_EQ(again.ToText(), text);
}

TEST(JsonRobustness, UnclosedDeepNestingFailsCleanly) {
  JsonDocument document;
  ParseStatus status;
  const std::string text(kDepth, '[');
  EXPECT_FALSE(document.Parse(text, std::nullopt, &status));
  EXPECT_EQ(status.code, -5);
  // As with every open-container failure, the position is one past the last unit, here 100001.
  EXPECT_EQ(status.position, kDepth + 1);
  // The root stays an array, emptied of the unclosed levels.
  EXPECT_EQ(document.ToText(), "[]");
}

// Every heap allocation in turn fails: each operation either succeeds with
// the right result or returns its failure value, and nothing leaks (the
// leak checker of the sanitizer build watches the process exit).
TEST(JsonRobustness, FailingAllocationsGiveFailureValuesWithoutLeaks) {
  std::string text = "{\"list\":[";
  for (int i = 0; i < 1500; ++i) text += (i ? "," : "") + std::string("{\"k\":\"value\"}");
  text += "],\"n\":1.50}";

  int successes = 0;
  // Budgets step by 1 up to 20, then by 7 below 400, stopping early after three runs where load,
  // set and write all succeed.
  for (long budget = 0; budget < 400 && successes < 3; budget += budget < 20 ? 1 : 7) {
    heap::FailAfter(budget);
    {
      JsonDocument document;
      ParseStatus status;
      const bool loaded = document.Load(text, std::nullopt, &status);
      const bool set = loaded && document.SetText("extra", "x");
      const std::string written = loaded ? document.ToText() : std::string();
      // The budget is lifted before any check, so the assertions and GetCount run with allocations
      // working normally.
      heap::FailAfter(std::nullopt);
      if (loaded) {
        // A load that reports success must hold all 1500 elements, never a partial list.
        EXPECT_EQ(document.GetCount("list"), 1500);
        EXPECT_TRUE(written.empty() || written.starts_with("{\"list\":[{\"k\":\"value\"}"))
            << "a failed write gives nothing, never a cut text";
        if (set && !written.empty()) {
          EXPECT_TRUE(written.ends_with(",\"n\":1.50,\"extra\":\"x\"}"));
          ++successes;
        }
      } else {
        // A failed load under a budget must report -3 rather than a grammar code.
        EXPECT_TRUE(status.code == -3) << "budget " << budget << " code " << status.code;
      }
    }
    heap::FailAfter(std::nullopt);
  }
  EXPECT_GT(successes, 0) << "a large enough budget lets everything through";
}

TEST(JsonRobustness, RandomBytesNeverCrashAndFailuresLeaveAValidDocument) {
  // Fixed seed keeps the 20000 rounds reproducible.
  std::mt19937 random(6);
  // Structural characters, escape letters, number parts, whitespace and three bytes above 0x7F, so
  // the parser also sees broken multibyte text.
  const std::string alphabet = "{}[],:\"'\\u0aefnrt -.1eE+ \t\r\n\x80\xC4\xE3";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 60);
  for (int round = 0; round < 20000; ++round) {
    std::string text(static_cast<std::size_t>(length(random)), ' ');
    for (char& c : text) c = alphabet[pick(random)];
    JsonDocument document;
    ParseStatus status;
    // round % 4 cycles through option values 0 to 3, and round % 2 below alternates compact and
    // pretty output.
    const bool ok = document.Parse(text, static_cast<std::uint32_t>(round % 4), &status);
    ASSERT_TRUE(document.IsValid());
    ASSERT_EQ(ok, status.code == 0);
    ASSERT_GE(status.position, 0);
    // The bound is size + 1 because an open container reports one past the end.
    ASSERT_LE(status.position, static_cast<int>(text.size()) + 1);
    const std::string written = document.ToText({}, round % 2 == 0);
    if (!ok) {
      // Only the kind is left: {} [] "" null false, or nothing for a number.
      ASSERT_EQ(document.GetCount(), 0) << text;
      // 5 is the length of false, the longest text a leftover kind can write.
      ASSERT_LE(written.size(), 5u) << text;
    }
  }
}

}  // namespace
}  // namespace shengxia::json
