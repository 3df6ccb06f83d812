// Deep copies of subtrees, within and across documents, and merging texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "json/heap.h"
#include "json/json_document.h"
#include "json/member_table.h"
#include "json/node_pool.h"

namespace shengxia::json {
namespace {

// Nesting depth of the deep tests, which by their name must copy and merge these levels without
// recursion.
constexpr int kDepth = 100000;

// A failed load records a non-fatal failure naming the text and still returns the document, so one
// bad fixture does not stop the others.
JsonDocument Loaded(std::string_view text) {
  JsonDocument document;
  EXPECT_TRUE(document.Load(text)) << text;
  return document;
}

// NestedArrays(2) is [[]].
std::string NestedArrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// NestedObjects(2, "1") is {"a":{"a":1}}; with depth 0 only the innermost text remains.
std::string NestedObjects(int depth, std::string_view innermost) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "{\"a\":";
  text += innermost;
  text += std::string(depth, '}');
  return text;
}

// Bytes of live allocations in the document's pool.
std::size_t LiveBytes(const JsonDocument& document) {
  std::size_t live = 0;
  // Every block the pool reports is counted, so an allocation left in any of them changes the sum.
  for (const NodePool::BlockInfo& block : document.pool()->Blocks()) live += block.live;
  return live;
}

TEST(JsonCopy, CopiesEveryKindWithFreshNumberTexts) {
  // The copy writes numbers from their values, so 1.50 becomes 1.5 and 2.5e3 becomes 2500, while
  // the source keeps its own texts.
  JsonDocument document = Loaded(
      R"({"r":1.50,"e":2.5e3,"i":-42,"t":true,"f":false,"s":"text","empty":"","n":null,)"
      R"("arr":[1,[],{}],"obj":{"z":1,"a":2}})");
  ASSERT_TRUE(document.AddMember({}, "bare", 4).IsValid()) << "a string without text";
  ASSERT_TRUE(document.SetInt64("big", INT64_MIN));

  // A whole-document copy is a new root with no parent and no name.
  const JsonHandle copy = document.DeepCopy();
  ASSERT_TRUE(copy.IsValid());
  EXPECT_NE(copy.GetNode(), document.GetNode());
  EXPECT_FALSE(copy.GetParent().IsValid());
  EXPECT_EQ(copy.GetName(), "");
  EXPECT_EQ(copy.ToText(),
            R"({"r":1.5,"e":2500,"i":-42,"t":true,"f":false,"s":"text","empty":"","n":null,)"
            R"("arr":[1,[],{}],"obj":{"z":1,"a":2},"bare":"","big":-9223372036854775808})");
  EXPECT_EQ(copy.GetNumberText("r"), "1.5");
  EXPECT_EQ(copy.GetReal("r"), 1.5);
  EXPECT_EQ(copy.GetType("bare"), 4);
  EXPECT_NE(copy.GetNode()->value.table->Find(u"bare")->value.text, nullptr)
      << "the copy of a string without text has an empty text";
  EXPECT_EQ(document.GetNumberText("r"), "1.50") << "the source is unchanged";

  const JsonHandle member = document.DeepCopy("obj");
  EXPECT_EQ(member.ToText(), R"({"z":1,"a":2})");
  EXPECT_FALSE(member.GetParent().IsValid());
  EXPECT_FALSE(JsonHandle().DeepCopy().IsValid());
  EXPECT_FALSE(document.DeepCopy("list[-1]").IsValid()) << "a path that fails";
}

TEST(JsonCopy, CopiesAcrossDocumentsSurviveTheSourcesFree) {
  JsonDocument target = Loaded(R"({"keep":1,"slot":"old","after":2})");
  {
    // The source lives only in this block and is freed before the target is read, so the target's
    // copies must hold their own storage.
    JsonDocument source = Loaded(R"({"list":[1,"two",{"three":3.0}],"flag":true})");
    EXPECT_TRUE(target.AddMemberCopy({}, "from", source));
    EXPECT_TRUE(target.AddMemberCopy({}, "slot", source.GetMember({}, "list")))
        << "replaces the member in place";
    // This edits the copy already in the target, not the source: slot, taken from the same list,
    // still starts with 1.
    EXPECT_TRUE(target.SetElementCopyWide(u"from.list", 0, source.GetMember({}, "flag")));
    source.Free();
  }
  EXPECT_EQ(target.ToText(),
            R"({"keep":1,"slot":[1,"two",{"three":3}],"after":2,)"
            R"("from":{"list":[true,"two",{"three":3}],"flag":true}})");
  // Copying from an invalid handle fails in both forms.
  EXPECT_FALSE(target.AddMemberCopy({}, "none", JsonHandle()));
  EXPECT_FALSE(target.SetElementCopy({}, 0, JsonHandle()));
  EXPECT_EQ(target.GetType(), 6);
}

TEST(JsonCopy, SetElementCopyReplacesOrPadsWithNulls) {
  struct Case {
    const char* target;
    const char* path;
    std::int32_t index;
    bool result;
    const char* expected;
  };
  // Index 3 on three elements appends, 5 pads with two nulls first, a negative index fails, a
  // non-array member becomes a new array and a path that does not exist is created as one.
  const Case cases[] = {
      {"[1,2,3]", "", 1, true, R"([1,"x",3])"},
      {"[1,2,3]", "", 3, true, R"([1,2,3,"x"])"},
      {"[1,2,3]", "", 5, true, R"([1,2,3,null,null,"x"])"},
      {"[1,2,3]", "", -1, false, "[1,2,3]"},
      {R"({"a":{"b":1}})", "a", 1, true, R"({"a":[null,"x"]})"},
      {R"({"a":1})", "new", 0, true, R"({"a":1,"new":["x"]})"},
  };
  JsonDocument source = Loaded(R"({"v":"x"})");
  for (const Case& c : cases) {
    JsonDocument document = Loaded(c.target);
    EXPECT_EQ(document.SetElementCopy(c.path, c.index, source.GetMember({}, "v")), c.result)
        << c.target << " at " << c.index;
    EXPECT_EQ(document.ToText(), c.expected) << c.target << " at " << c.index;
  }
}

TEST(JsonCopy, AddsMembersAndAppendsElementsFromASource) {
  struct Case {
    const char* target;
    const char* path;
    bool members;  // AddMembersFrom, else AppendElementsFrom
    const char* source;
    bool result;
    const char* expected;
  };
  // Existing names are replaced in place and new ones appended; a target of the other kind is
  // turned into an object or array, an empty source succeeds without change, and a source of the
  // wrong kind fails and leaves the target untouched, paths included.
  const Case cases[] = {
      {R"({"a":1,"b":2,"c":3})", "", true, R"({"b":"B","d":[4]})", true,
       R"({"a":1,"b":"B","c":3,"d":[4]})"},
      {R"({"a":[1]})", "a", true, R"({"k":null})", true, R"({"a":{"k":null}})"},
      {R"({"a":1})", "", true, "{}", true, R"({"a":1})"},
      {R"({"a":1})", "x.y", true, "[1,2]", false, R"({"a":1})"},
      {R"({"a":1})", "", true, R"("text")", false, R"({"a":1})"},
      {"[1]", "", false, R"([2,{"x":3}])", true, R"([1,2,{"x":3}])"},
      {R"({"a":{"k":1}})", "a", false, "[true]", true, R"({"a":[true]})"},
      {"[1]", "", false, "[]", true, "[1]"},
      {"[1]", "", false, R"({"a":1})", false, "[1]"},
      {R"({"a":1})", "x[2]", false, "null", false, R"({"a":1})"},
  };
  for (const Case& c : cases) {
    JsonDocument document = Loaded(c.target);
    JsonDocument source = Loaded(c.source);
    const bool result = c.members ? document.AddMembersFrom(c.path, source)
                                  : document.AppendElementsFrom(c.path, source);
    EXPECT_EQ(result, c.result) << c.target << " <- " << c.source;
    EXPECT_EQ(document.ToText(), c.expected) << c.target << " <- " << c.source;
  }
}

// A source that contains the target, or is contained in it, is copied as it
// was before anything was attached.
TEST(JsonCopy, CopiesIntoTheSourcesOwnSubtreeGiveFiniteSnapshots) {
  {
    JsonDocument document = Loaded(R"({"a":{"b":1}})");
    // The source is the whole document, yet the copy under a holds no copy of itself, so it was
    // taken before attaching.
    EXPECT_TRUE(document.AddMemberCopy("a", "copy", document));
    EXPECT_EQ(document.ToText(), R"({"a":{"b":1,"copy":{"a":{"b":1}}}})");
    // Copying again into the first copy nests the document as it stands now, one level further.
    EXPECT_TRUE(document.AddMemberCopy("a.copy.a", "again", document));
    EXPECT_EQ(document.ToText(),
              R"({"a":{"b":1,"copy":{"a":{"b":1,"again":{"a":{"b":1,"copy":{"a":{"b":1}}}}}}}})");
  }
  {
    JsonDocument document = Loaded("[1,2]");
    // Index 2 appends [1,2]; index 0 then replaces the 1 with the array as it was after that
    // append.
    EXPECT_TRUE(document.SetElementCopy({}, 2, document));
    EXPECT_TRUE(document.SetElementCopy({}, 0, document));
    EXPECT_EQ(document.ToText(), "[[1,2,[1,2]],2,[1,2]]");
    // Appending the array to itself adds its three elements as they were, giving six rather than
    // growing without end.
    EXPECT_TRUE(document.AppendElementsFrom({}, document));
    EXPECT_EQ(document.ToText(), "[[1,2,[1,2]],2,[1,2],[1,2,[1,2]],2,[1,2]]");
  }
  {
    JsonDocument document = Loaded(R"({"x":1,"sub":{}})");
    // sub receives x and a copy of its own former empty self.
    EXPECT_TRUE(document.AddMembersFrom("sub", document));
    EXPECT_EQ(document.ToText(), R"({"x":1,"sub":{"x":1,"sub":{}}})");
    EXPECT_TRUE(document.AddMembersFrom({}, document));
    EXPECT_EQ(document.ToText(), R"({"x":1,"sub":{"x":1,"sub":{}}})") << "each member itself";
  }
  {
    // The first member copied replaces the source object itself.
    JsonDocument document = Loaded(R"({"a":{"a":1,"b":2}})");
    EXPECT_TRUE(document.AddMembersFrom({}, document.GetMember({}, "a")));
    EXPECT_EQ(document.ToText(), R"({"a":1,"b":2})");
  }
  {
    // Converting the target releases the source, which was copied before.
    JsonDocument document = Loaded(R"({"a":{"b":{"c":1}}})");
    // Element 0 of a is the value of its member b, {"c":1}; a is then rebuilt as an array holding
    // that copy.
    EXPECT_TRUE(document.SetElementCopy("a", 0, document.GetByIndex("a", 0)));
    EXPECT_EQ(document.ToText(), R"({"a":[{"c":1}]})");
    // Replacing member a with a copy of something inside a works the same way.
    EXPECT_TRUE(document.AddMemberCopy({}, "a", document.GetByIndex("a", 0)));
    EXPECT_EQ(document.ToText(), R"({"a":{"c":1}})");
  }
}

TEST(JsonMerge, MergesObjectsReplacesOtherValuesAndAddsOnRequest) {
  struct Case {
    const char* target;
    const char* path;
    const char* text;
    bool add_missing;
    bool result;
    const char* expected;
  };
  // Without add_missing a name absent from the target is skipped; a non-object text at an object
  // fails, while a non-object value in the text replaces the member it meets.
  const Case cases[] = {
      {R"({"a":{"b":1,"c":3}})", "", R"({"a":{"b":2}})", false, true, R"({"a":{"b":2,"c":3}})"},
      {R"({"a":1})", "", R"({"d":4})", false, false, R"({"a":1})"},
      {R"({"a":1})", "", R"({"d":4})", true, true, R"({"a":1,"d":4})"},
      {R"({"a":1})", "", "{}", true, false, R"({"a":1})"},
      {R"({"a":1})", "", "[1]", false, false, R"({"a":1})"},
      {R"({"x":{"y":1},"z":2})", "", R"({"x":[1]})", false, true, R"({"x":[1],"z":2})"},
      // Replacement in place, a nested addition, copies with fresh texts.
      {R"({"p":1,"q":{"r":1},"s":3})", "", R"({"q":{"r":"new","t":1.50},"p":false})", true, true,
       R"({"p":false,"q":{"r":"new","t":1.5},"s":3})"},
      // The result is that of the last member: here an empty object.
      {R"({"a":{"x":1},"b":0})", "", R"({"b":1,"a":{}})", false, false, R"({"a":{"x":1},"b":1})"},
      {R"({"a":{"x":1},"b":0})", "", R"({"a":{},"b":1,"zz":2})", false, true,
       R"({"a":{"x":1},"b":1})"},
      // At a member that is not an object the parsed value takes its place.
      {R"({"x":1,"y":2})", "x", R"({"k":2})", false, true, R"({"x":{"k":2},"y":2})"},
      {R"({"a":1})", "n.m", "[1,2]", false, true, R"({"a":1,"n":{"m":[1,2]}})"},
      // An element or a failed parse: nothing changes.
      {"[[1]]", "[0]", R"({"a":1})", true, false, "[[1]]"},
      {R"({"a":1})", "", R"({"a":)", true, false, R"({"a":1})"},
  };
  for (const Case& c : cases) {
    JsonDocument document = Loaded(c.target);
    EXPECT_EQ(document.Merge(c.path, c.text, std::nullopt, c.add_missing), c.result)
        << c.target << " <- " << c.text;
    EXPECT_EQ(document.ToText(), c.expected) << c.target << " <- " << c.text;
  }
  JsonDocument document = Loaded(R"({"a":{"b":1}})");
  EXPECT_TRUE(document.MergeWide({}, u"{\"a\":{\"b\":\"\\u58f0\"}}"));
  EXPECT_EQ(document.GetTextWide(u"a.b"), u"\u58f0") << "escapes decoded by default";
  EXPECT_TRUE(document.MergeWide({}, u"{\"a\":{\"b\":\"\\u58f0\"}}", 0));
  EXPECT_EQ(document.GetTextWide(u"a.b"), u"\\u58f0");
}

TEST(JsonCopy, HundredThousandLevelsCopyAndMergeWithoutRecursion) {
  const std::string arrays = NestedArrays(kDepth);
  JsonDocument deep_arrays = Loaded(arrays);
  EXPECT_EQ(deep_arrays.DeepCopy().ToText(), arrays);

  const std::string objects = NestedObjects(kDepth, "1");
  JsonDocument deep_objects = Loaded(objects);
  EXPECT_EQ(deep_objects.DeepCopy().ToText(), objects);

  JsonDocument target = Loaded("{}");
  // The top level of objects is a single member a, so adding a copy of it to an empty object
  // rebuilds the whole text, which must survive freeing the source.
  EXPECT_TRUE(target.AddMemberCopy({}, "a", deep_objects.GetMember({}, "a")));
  deep_objects.Free();
  EXPECT_EQ(target.ToText(), objects);
  // The list that does not exist yet is created as an array holding the copy.
  EXPECT_TRUE(target.SetElementCopy("list", 0, deep_arrays));
  EXPECT_EQ(target.GetCount("list"), 1);

  JsonDocument merged = Loaded(objects);
  // At the innermost level the target holds 1, not an object, so the parsed {"added":true} takes
  // its place; the next merge puts 2 back the same way.
  EXPECT_TRUE(merged.Merge({}, NestedObjects(kDepth, R"({"added":true})"), std::nullopt, true));
  EXPECT_EQ(merged.ToText(), NestedObjects(kDepth, R"({"added":true})"));
  EXPECT_TRUE(merged.Merge({}, NestedObjects(kDepth, "2")));
  EXPECT_EQ(merged.ToText(), NestedObjects(kDepth, "2"));
}

// Every heap allocation in turn fails: each operation gives its failure
// value and leaves a document that still serializes, until the budget lets
// it through with the full result. The leak checker of the sanitizer build
// watches the process exit; pool bytes show what a failed copy left behind.
TEST(JsonCopy, FailingAllocationsAtEveryPointGiveFailureValuesWithoutLeaks) {
  // 300 items with weights such as 7.50, so the copy rewrites each number and differs from the
  // loaded text.
  std::string text = R"({"items":[)";
  for (int i = 0; i < 300; ++i) {
    text += (i ? "," : "") + std::string(R"({"name":"item )") + std::to_string(i) +
            R"(","weight":)" + std::to_string(i) + ".50}";
  }
  text += R"(],"tail":{"flag":true}})";
  JsonDocument source = Loaded(text);
  JsonDocument scratch = Loaded(text);
  const std::string copied = scratch.DeepCopy().ToText();
  ASSERT_NE(copied, text) << "1.50 was written anew";
  const std::string tail = R"(,"tail":{"flag":true}})";
  // 9 is the length of {"items":, so items is the array text alone, as a copy writes it; the next
  // line checks the pieces rebuild the copy.
  const std::string items = copied.substr(9, copied.size() - 9 - tail.size());
  ASSERT_EQ(R"({"items":)" + items + tail, copied);

  struct Operation {
    const char* name;
    std::string target;
    bool atomic;  // a failure leaves the target as it was
    bool (*run)(JsonDocument& target, const JsonDocument& source, const std::string& text);
    std::string expected;
  };
  // SetElementCopy at index 3 of [0] pads two nulls; AddMembersFrom replaces tail in place and
  // appends items; Merge with add_missing replaces flag, keeps old and adds items.
  const Operation operations[] = {
      {"DeepCopy", text, true,
       [](JsonDocument& target, const JsonDocument&, const std::string&) {
         return target.DeepCopy("items").IsValid();
       },
       text},
      {"AddMemberCopy", R"({"a":1})", true,
       [](JsonDocument& target, const JsonDocument& source, const std::string&) {
         return target.AddMemberCopy({}, "copy", source);
       },
       R"({"a":1,"copy":)" + copied + "}"},
      {"SetElementCopy", "[0]", true,
       [](JsonDocument& target, const JsonDocument& source, const std::string&) {
         return target.SetElementCopy({}, 3, source);
       },
       "[0,null,null," + copied + "]"},
      {"AddMembersFrom", R"({"tail":0})", false,
       [](JsonDocument& target, const JsonDocument& source, const std::string&) {
         return target.AddMembersFrom({}, source);
       },
       R"({"tail":{"flag":true},"items":)" + items + "}"},
      {"AppendElementsFrom", "[]", false,
       [](JsonDocument& target, const JsonDocument& source, const std::string&) {
         return target.AppendElementsFrom({}, source.GetMember({}, "items"));
       },
       items},
      {"Merge", R"({"tail":{"flag":false,"old":1}})", false,
       [](JsonDocument& target, const JsonDocument&, const std::string& text) {
         return target.Merge({}, text, std::nullopt, true);
       },
       R"({"tail":{"flag":true,"old":1},"items":)" + items + "}"},
  };
  for (const Operation& operation : operations) {
    bool succeeded = false;
    // Budgets rise from 0 until the first run succeeds, at most 200 tries.
    for (long budget = 0; budget < 200 && !succeeded; ++budget) {
      JsonDocument target = Loaded(operation.target);
      const std::size_t live_before = LiveBytes(target);
      // The budget is armed only around the operation; resetting it to std::nullopt before the
      // checks lets ToText and the reload below allocate normally.
      heap::FailAfter(budget);
      succeeded = operation.run(target, source, text);
      heap::FailAfter(std::nullopt);
      const std::string written = target.ToText();
      if (succeeded) {
        EXPECT_EQ(written, operation.expected) << operation.name << " budget " << budget;
      } else if (operation.atomic) {
        EXPECT_EQ(written, operation.target) << operation.name << " budget " << budget;
        if (std::string_view(operation.name) == "DeepCopy") {
          // DeepCopy attaches nothing, so any live bytes beyond the starting count would be parts
          // of the failed copy.
          EXPECT_EQ(LiveBytes(target), live_before) << "nothing of the partial copy stays";
        }
      } else {
        // A failed non-atomic operation may leave partial changes, but its text must still be
        // non-empty and load again.
        JsonDocument reloaded;
        EXPECT_TRUE(!written.empty() && reloaded.Load(written))
            << operation.name << " budget " << budget;
      }
    }
    EXPECT_TRUE(succeeded) << operation.name << ": a large enough budget lets it through";
  }
}

}  // namespace
}  // namespace shengxia::json
