// Sorting object members by name and members or elements with a comparison.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "json/json_document.h"
#include "json/name_order.h"
#include "platform/text/cp936_codec.h"

namespace shengxia::json {
namespace {

using platform::Cp936ToUtf8;
using platform::Utf8ToCp936;

// Builds compact array text for a list of integers, e.g. {3,1} gives [3,1].
std::string ArrayText(const std::vector<std::int64_t>& values) {
  std::string text = "[";
  for (const std::int64_t value : values) {
    if (text.size() > 1) text += ',';
    text += std::to_string(value);
  }
  return text + "]";
}

// Reads each child as a 64-bit integer, in the container's current order.
std::vector<std::int64_t> Values(const JsonHandle& container) {
  std::vector<JsonHandle> children;
  container.GetChildren({}, children);
  std::vector<std::int64_t> values;
  for (const JsonHandle& child : children) values.push_back(child.GetInt64());
  return values;
}

// The nodes themselves, to check that a sort keeps every one exactly once.
std::multiset<const JsonNode*> NodeSet(const JsonHandle& container) {
  std::vector<JsonHandle> children;
  container.GetChildren({}, children);
  std::multiset<const JsonNode*> nodes;
  // Node addresses rather than values, so a sort that duplicated or lost a node shows up even when
  // values repeat.
  for (const JsonHandle& child : children) nodes.insert(child.GetNode());
  return nodes;
}

// Three-way sign, e.g. Sign(2, 5) is -1, computed by comparison so no subtraction can overflow or
// be narrowed to 32 bits.
std::int32_t Sign(std::int64_t first, std::int64_t second) {
  return (first > second) - (first < second);
}

// Ascending by integer value; a nonzero argument makes it descending.
std::int32_t ByValue(const JsonHandle& first, const JsonHandle& second, std::int32_t descending) {
  const std::int32_t order = Sign(first.GetInt64(), second.GetInt64());
  return descending != 0 ? -order : order;
}

// --- Sorting by name

// Names in sorted order, as groups whose members may come in any order
// among themselves (names that compare equal).
using NameGroups = std::vector<std::set<std::u16string>>;

// Walks the names left to right, taking as many as the next group holds and comparing them as a
// set, so names that compare equal may come in either order; the final check rejects extra names.
void ExpectGroups(const std::vector<std::u16string>& names, const NameGroups& groups) {
  std::size_t next = 0;
  for (const std::set<std::u16string>& group : groups) {
    // Stops before reading past the names when the groups expect more than there are.
    ASSERT_LE(next + group.size(), names.size());
    const std::set<std::u16string> found(names.begin() + next, names.begin() + next + group.size());
    EXPECT_EQ(found, group) << "group starting at " << next;
    next += group.size();
  }
  EXPECT_EQ(next, names.size());
}

TEST(JsonSortByName, OrdersMembersInAllFourModesInTextAndWideForm) {
  struct Case {
    bool descending;
    bool ignore_case;
    NameGroups expected;
  };
  // Case-sensitive order puts a before A before b: letters compare without case first, and lower
  // case only breaks the tie; ignoring case lets a and A share one group.
  const Case cases[] = {
      {false, false, {{u"a"}, {u"A"}, {u"b"}}},
      {true, false, {{u"b"}, {u"A"}, {u"a"}}},
      {false, true, {{u"a", u"A"}, {u"b"}}},
      {true, true, {{u"b"}, {u"a", u"A"}}},
  };
  // The text-form path is converted to code page 936 to match the loaded document, while the wide
  // call takes UTF-16 directly.
  const std::string path = Utf8ToCp936("声音.选项");
  for (const Case& c : cases) {
    // Each mode runs on a fresh document, once in each form.
    for (const bool wide : {false, true}) {
      SCOPED_TRACE(testing::Message() << "descending " << c.descending << ", ignore case "
                                      << c.ignore_case << ", wide " << wide);
      JsonDocument document;
      ASSERT_TRUE(document.Load(Utf8ToCp936(R"({"声音":{"选项":{"b":1,"A":2,"a":3}}})")));
      const bool sorted = wide ? document.SortByNameWide(u"声音.选项", c.descending, c.ignore_case)
                               : document.SortByName(path, c.descending, c.ignore_case);
      EXPECT_TRUE(sorted);
      std::vector<std::u16string> names;
      // Names are read back in UTF-16 for both forms, so one expectation serves both.
      EXPECT_EQ(document.GetNamesWide(u"声音.选项", names), 3);
      ExpectGroups(names, c.expected);
    }
  }
}

TEST(JsonSortByName, DefaultsToAscendingCaseSensitiveOnTheHandlesOwnNode) {
  JsonDocument document;
  ASSERT_TRUE(document.Load(R"({"b":1,"A":2,"a":3})"));
  // With no arguments the handle's own object is sorted ascending and case-sensitive.
  EXPECT_TRUE(document.SortByName());
  EXPECT_EQ(document.ToText(), R"({"a":3,"A":2,"b":1})");
}

TEST(JsonSortByName, AcceptsOnlyObjects) {
  JsonDocument document;
  ASSERT_TRUE(document.Load(R"({"list":[3,1,2],"text":"x","empty":{},"one":{"z":1}})"));
  // Arrays, strings and missing paths fail, and a missing path is never created.
  EXPECT_FALSE(document.SortByName("list"));
  EXPECT_FALSE(document.SortByNameWide(u"list"));
  EXPECT_FALSE(document.SortByName("text"));
  EXPECT_FALSE(document.SortByName("missing"));
  EXPECT_FALSE(document.SortByNameWide(u"missing.deeper"));
  EXPECT_FALSE(document.Exists("missing")) << "sorting only looks paths up";
  // An empty object and a one-member object succeed with nothing to move.
  EXPECT_TRUE(document.SortByName("empty"));
  EXPECT_TRUE(document.SortByName("one", true, true));
  // A default handle holds no node, so it fails.
  EXPECT_FALSE(JsonHandle().SortByName());
  EXPECT_EQ(document.ToText(), R"({"list":[3,1,2],"text":"x","empty":{},"one":{"z":1}})");
}

TEST(JsonSortByName, KeepsLookupByNameAndSerializesInTheNewOrder) {
  JsonDocument document;
  ASSERT_TRUE(document.Load(
      Utf8ToCp936(R"({"zeta":1,"Alpha":2,"中文":3,"beta":4,"alpha":5,"Beta":6,"b":7})")));
  // Chinese names sort after every Latin name because they compare by code point.
  ASSERT_TRUE(document.SortByName());
  EXPECT_EQ(Cp936ToUtf8(document.ToText()),
            R"({"alpha":5,"Alpha":2,"b":7,"beta":4,"Beta":6,"zeta":1,"中文":3})");
  const std::pair<const char*, std::int32_t> members[] = {
      {"zeta", 1}, {"Alpha", 2}, {"中文", 3}, {"beta", 4}, {"alpha", 5}, {"Beta", 6}, {"b", 7}};
  for (const auto& [name, value] : members) {
    EXPECT_EQ(document.GetMember({}, Utf8ToCp936(name)).GetInt(), value) << name;
  }
  // Replacing keeps the member's place, removing and adding use the table.
  ASSERT_TRUE(document.AddMember({}, "beta", 3).IsValid());
  ASSERT_TRUE(document.RemoveMember({}, "zeta"));
  // A new member goes to the end rather than to its sorted place; a with kind 2 writes as 0.
  ASSERT_TRUE(document.AddMember({}, "a", 2).IsValid());
  EXPECT_EQ(Cp936ToUtf8(document.ToText()),
            R"({"alpha":5,"Alpha":2,"b":7,"beta":false,"Beta":6,"中文":3,"a":0})");
}

TEST(JsonSortByName, ManyMembersStayFindableAndEndUpInOrder) {
  // Names over a small alphabet with case pairs, an accented pair, CJK and a
  // supplementary character, so equal folds and prefixes are common.
  const std::u16string alphabet[] = {u"a", u"A", u"b", u"B", u"é", u"É", u"中", u"\U00020000"};
  // Fixed seed; each name takes 0 to 4 picks from the alphabet, so the empty name and many shared
  // prefixes occur.
  std::mt19937 random(20240611);
  std::set<std::u16string> unique;
  // Collects 400 distinct names; the set also fixes the order in which values are handed out.
  while (unique.size() < 400) {
    std::u16string name;
    const int length = static_cast<int>(random() % 5);
    for (int i = 0; i < length; ++i) name += alphabet[random() % std::size(alphabet)];
    unique.insert(name);
  }
  struct Mode {
    bool descending;
    bool ignore_case;
  };
  for (const Mode mode : {Mode{false, false}, Mode{true, false}, Mode{false, true},
                          Mode{true, true}}) {
    SCOPED_TRACE(testing::Message() << "descending " << mode.descending << ", ignore case "
                                    << mode.ignore_case);
    JsonDocument document;
    ASSERT_TRUE(document.Load());
    std::int32_t value = 0;
    for (const std::u16string& name : unique) {
      // Each member is added as kind 2 and given its running number, so its value identifies the
      // name after the sort.
      ASSERT_TRUE(document.AddMemberWide({}, name, 2).SetIntWide({}, value++));
    }
    ASSERT_TRUE(document.SortByNameWide({}, mode.descending, mode.ignore_case));
    std::vector<std::u16string> names;
    ASSERT_EQ(document.GetNamesWide({}, names), static_cast<std::int32_t>(unique.size()));
    // Adjacent names must be in order: strictly when case matters, where the test expects distinct
    // names never to compare equal, and allowing ties when case is folded.
    for (std::size_t i = 1; i < names.size(); ++i) {
      const int order = CompareNames(names[i - 1], names[i], mode.ignore_case);
      if (mode.ignore_case) {
        EXPECT_TRUE(mode.descending ? order >= 0 : order <= 0) << i;
      } else {
        EXPECT_TRUE(mode.descending ? order > 0 : order < 0) << i;
      }
    }
    value = 0;
    // Lookup by name must still reach each member's original value after reordering.
    for (const std::u16string& name : unique) {
      EXPECT_EQ(document.GetMemberWide({}, name).GetInt(), value++);
    }
  }
}

// --- The name order

TEST(JsonNameOrder, ComparesNamesAsDocumented) {
  struct Case {
    std::u16string_view first;
    std::u16string_view second;
    bool ignore_case;
    int expected;  // sign
  };
  // Rows show that case-sensitive order compares case-folded letters over the whole name first and
  // only then uses case, lower first, so aB < Ab; other characters, digits included, compare by
  // code point, so 10 < 9.
  const Case cases[] = {
      // Letters first, case only as a tie-break with lower case first.
      {u"a", u"A", false, -1},
      {u"A", u"b", false, -1},
      {u"b", u"B", false, -1},
      {u"Aa", u"ab", false, -1},
      {u"ab", u"Ab", false, -1},
      {u"aB", u"Ab", false, -1},
      {u"abc", u"abc", false, 0},
      {u"a", u"A", true, 0},
      {u"ABC", u"abc", true, 0},
      {u"A", u"b", true, -1},
      // Prefixes and empty names.
      {u"", u"", false, 0},
      {u"", u"a", false, -1},
      {u"ab", u"abc", false, -1},
      {u"AB", u"abc", true, -1},
      {u"10", u"9", false, -1},
      // Folded letters outside ASCII.
      {u"é", u"É", false, -1},
      {u"É", u"é", true, 0},
      {u"Ÿ", u"ÿ", true, 0},
      {u"Ł", u"ł", true, 0},
      {u"Ž", u"ž", true, 0},
      {u"Ő", u"ő", true, 0},
      {u"Ω", u"ω", true, 0},
      {u"Ώ", u"ώ", true, 0},
      {u"Я", u"я", true, 0},
      {u"Ё", u"ё", true, 0},
      {u"Ґ", u"ґ", true, 0},
      {u"Ӂ", u"ӂ", true, 0},
      {u"Ａ", u"ａ", true, 0},
      {u"Ω", u"ω", false, 1},
      // Not folded: special casings and letters without a simple pair.
      {u"ß", u"ss", true, 1},
      {u"ſ", u"s", true, 1},
      {u"ς", u"σ", true, -1},
      {u"ı", u"I", true, 1},
      // Everything else by code point: Chinese names, symbols, other scripts.
      {u"小云", u"小刚", false, -1},
      {u"中文", u"中", false, 1},
      {u"z", u"中", false, -1},
      {u"Ä", u"b", true, 1},
      {u"_", u"a", false, -1},
      // Supplementary characters come after the whole BMP, unpaired
      // surrogates count as their unit value.
      {u"\U00020000", u"\uFFFD", false, 1},
      {u"\U00020000", u"\U00020001", false, -1},
      {u"a\U00020000", u"a\uE000", true, 1},
      {u"\xD800", u"\uE000", false, -1},
      {u"\xD800" u"a", u"\U00010000", false, -1},
  };
  // Supplementary characters, as surrogate pairs, rank above every BMP unit such as U+FFFD and
  // U+E000, while a lone high surrogate ranks by its own unit value, below U+E000 and below any
  // pair.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "case " << i);
    // Each row is checked both ways, so swapping the names must flip the sign.
    const int forward = CompareNames(c.first, c.second, c.ignore_case);
    const int backward = CompareNames(c.second, c.first, c.ignore_case);
    EXPECT_EQ((forward > 0) - (forward < 0), c.expected);
    EXPECT_EQ((backward > 0) - (backward < 0), -c.expected);
  }
}

// --- Sorting with a comparison

TEST(JsonSortWith, SortsArraysAndObjectsByValueWithTheArgumentAsDirection) {
  // Path in code page 936 for the text form of SortWith.
  const std::string path = Utf8ToCp936("列表");
  struct Case {
    std::optional<std::int32_t> argument;
    const char* expected;
  };
  // Rows show a missing argument acting as 0, ascending, and 1 reversing, both for the array and
  // for the object ordered by member values.
  const Case cases[] = {
      {std::nullopt, R"({"列表":[1,3,5,7,9],"obj":{"y":1,"z":2,"x":3}})"},
      {0, R"({"列表":[1,3,5,7,9],"obj":{"y":1,"z":2,"x":3}})"},
      {1, R"({"列表":[9,7,5,3,1],"obj":{"x":3,"z":2,"y":1}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    JsonDocument document;
    ASSERT_TRUE(document.Load(Utf8ToCp936(R"({"列表":[5,3,9,1,7],"obj":{"x":3,"y":1,"z":2}})")));
    document.SortWith(path, ByValue, c.argument);
    // The wide form takes the same comparison and argument; the object is reordered by member
    // value, not by name.
    document.SortWithWide(u"obj", ByValue, c.argument, 12345);
    EXPECT_EQ(Cp936ToUtf8(document.ToText()), c.expected);
    // Name lookup must still work after the object's members move.
    EXPECT_EQ(document.GetMember("obj", "x").GetInt(), 3);
    EXPECT_EQ(document.GetMember("obj", "y").GetInt(), 1);
  }
}

TEST(JsonSortWith, PassesTheArgumentAndHandlesOnTheItems) {
  JsonDocument document;
  ASSERT_TRUE(document.Load(R"({"list":[2,1,3]})"));
  const JsonHandle list = document.GetMember({}, "list");
  std::set<std::int32_t> arguments;
  bool parents_ok = true;
  // The comparison must receive the argument unchanged and handles whose parent is the sorted list
  // itself.
  document.SortWith("list", [&](const JsonHandle& first, const JsonHandle& second,
                                std::int32_t argument) {
    arguments.insert(argument);
    parents_ok = parents_ok && first.GetParent().GetNode() == list.GetNode() &&
                 second.GetParent().GetNode() == list.GetNode();
    return ByValue(first, second, 0);
  }, -7);
  EXPECT_EQ(arguments, std::set<std::int32_t>{-7});
  EXPECT_TRUE(parents_ok);
  EXPECT_EQ(Values(list), (std::vector<std::int64_t>{1, 2, 3}));
}

TEST(JsonSortWith, LeavesOtherKindsAndEmptyComparisonsAlone) {
  const std::string text = R"({"list":[3,1,2],"text":"cba","number":3,"empty":[],"one":[1]})";
  JsonDocument document;
  ASSERT_TRUE(document.Load(text));
  int calls = 0;
  const JsonHandle::CompareNodes counting = [&calls](const JsonHandle& first,
                                                     const JsonHandle& second, std::int32_t) {
    ++calls;
    return ByValue(first, second, 0);
  };
  // None of these is a container with two or more items: a string, a number, an empty and a
  // one-element array, a missing path and an element; none may call the comparison, and missing is
  // not created.
  for (const char* path : {"text", "number", "empty", "one", "missing", "list[0]"}) {
    document.SortWith(path, counting);
  }
  EXPECT_EQ(calls, 0);
  // An empty function and nullptr both leave the list as it was, as does sorting through a default
  // handle.
  document.SortWith("list", JsonHandle::CompareNodes());
  document.SortWithWide(u"list", nullptr, 1);
  JsonHandle().SortWith({}, counting);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(document.ToText(), text);
  EXPECT_FALSE(document.Exists("missing"));
}

TEST(JsonSortWith, AComparisonThatGrowsTheArrayCancelsTheSortSafely) {
  JsonDocument document;
  ASSERT_TRUE(document.Load("[4,2,3,1]"));
  bool grown = false;
  // On its first call the comparison appends 40 integers to the array being sorted.
  document.SortWith({}, [&grown](const JsonHandle& first, const JsonHandle& second,
                                 std::int32_t) {
    if (!grown) {
      grown = true;
      // Enough elements that the array's storage moves.
      JsonHandle array = first.GetParent();
      for (int i = 0; i < 40; ++i) array.AppendElement({}, 2);
    }
    return ByValue(first, second, 0);
  });
  std::vector<std::int64_t> expected{4, 2, 3, 1};
  // The original four keep their order and the 40 appended integers read as 0, so the sort made no
  // further change once the array grew.
  expected.resize(44, 0);
  EXPECT_EQ(Values(document), expected) << "the container stays as the comparison left it";
}

// --- Comparisons that are no order, and the classic hard inputs

enum class Answer { kRandom, kAlwaysLess, kAlwaysGreater, kAlwaysEqual };

TEST(JsonSortWith, AnyComparisonEndsWithEveryElementExactlyOnce) {
  // Sizes cover empty, the smallest cases and large arrays; each answer mode breaks the rules of
  // an order in its own way.
  const std::int64_t sizes[] = {0, 1, 2, 3, 1000, 100000};
  for (const Answer answer :
       {Answer::kRandom, Answer::kAlwaysLess, Answer::kAlwaysGreater, Answer::kAlwaysEqual}) {
    for (const std::int64_t size : sizes) {
      SCOPED_TRACE(testing::Message() << "answer " << static_cast<int>(answer) << ", size "
                                      << size);
      std::vector<std::int64_t> values(static_cast<std::size_t>(size));
      std::iota(values.begin(), values.end(), 0);
      // Seeds derived from the size keep each run reproducible; the same engine then feeds the
      // random answers.
      std::mt19937 random(static_cast<std::uint32_t>(size) + 17);
      std::shuffle(values.begin(), values.end(), random);
      JsonDocument document;
      ASSERT_TRUE(document.Load(ArrayText(values)));
      // Captured before sorting to check afterwards that no node is lost or duplicated.
      const auto nodes_before = NodeSet(document);

      std::uniform_int_distribution<std::int32_t> any(-1, 1);
      // The comparison ignores the items it is given, so kRandom may even contradict itself for
      // the same pair.
      document.SortWith({}, [&](const JsonHandle&, const JsonHandle&, std::int32_t) {
        switch (answer) {
          case Answer::kRandom: return any(random);
          case Answer::kAlwaysLess: return -1;
          case Answer::kAlwaysGreater: return 1;
          case Answer::kAlwaysEqual: return 0;
        }
        // Unreached for the four answers; it keeps every path through the lambda returning a
        // value.
        return 0;
      });

      EXPECT_EQ(NodeSet(document), nodes_before);
      std::vector<std::int64_t> after = Values(document);
      // The resulting order is unspecified for these answers, so both lists are sorted and
      // compared only as a permutation check.
      std::sort(after.begin(), after.end());
      std::sort(values.begin(), values.end());
      EXPECT_EQ(after, values);
    }
  }
}

TEST(JsonSortWith, SortsSortedReversedAndAllEqualInput) {
  // 100000 elements each in sorted, reversed and all-equal form.
  constexpr std::int64_t kSize = 100000;
  std::vector<std::int64_t> ascending(kSize);
  std::iota(ascending.begin(), ascending.end(), 0);
  const std::vector<std::int64_t> descending(ascending.rbegin(), ascending.rend());
  const std::vector<std::int64_t> equal(kSize, 7);
  struct Case {
    const char* name;
    const std::vector<std::int64_t>& input;
    const std::vector<std::int64_t>& expected;
  };
  const Case cases[] = {
      {"sorted", ascending, ascending},
      {"reversed", descending, ascending},
      {"all equal", equal, equal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonDocument document;
    ASSERT_TRUE(document.Load(ArrayText(c.input)));
    const auto nodes_before = NodeSet(document);
    document.SortWith({}, ByValue);
    // Sorted input must stay as it is, reversed input must come out ascending and all-equal input
    // must stay equal.
    EXPECT_EQ(Values(document), c.expected);
    EXPECT_EQ(NodeSet(document), nodes_before);
  }
}

TEST(JsonSortWith, AgreesWithStdSortOnRandomValuesWithDuplicates) {
  std::mt19937 random(4242);
  // Range 3 gives heavy duplication, 1000000 almost none.
  for (const std::int64_t range : {3, 100, 1000000}) {
    SCOPED_TRACE(range);
    std::vector<std::int64_t> values(5000);
    for (std::int64_t& value : values) value = static_cast<std::int64_t>(random() % range);
    JsonDocument document;
    ASSERT_TRUE(document.Load(ArrayText(values)));
    document.SortWith({}, ByValue);
    std::sort(values.begin(), values.end());
    // With no argument ByValue sorts ascending, so the result must match std::sort exactly.
    EXPECT_EQ(Values(document), values);
  }
}

}  // namespace
}  // namespace shengxia::json
