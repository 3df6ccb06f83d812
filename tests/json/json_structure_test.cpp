// Member and element operations, handles and documents.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/json_document.h"
#include "platform/text/cp936_codec.h"

namespace shengxia::json {
namespace {

using platform::Utf8ToCp936;

// Paths and member names are passed in code page 936, so each name is converted from UTF-8 first
// and the written text is converted back before it is compared.
TEST(JsonStructure, BuildsTheCatalogueShapeFromNestedAddMember) {
  const std::string scene = Utf8ToCp936("通用场景");
  const std::string type = Utf8ToCp936("标准女声");
  const std::string voice = Utf8ToCp936("小云");
  JsonDocument document;
  ASSERT_TRUE(document.Load("{}"));
  EXPECT_TRUE(document.AddMember({}, scene, 5).IsValid());
  EXPECT_EQ(document.GetType(scene), 5);
  // Adding a member beneath the kind-5 node (an empty array) changes that node to kind 6, an
  // object, so the nested catalogue levels can be built from the top down.
  EXPECT_TRUE(document.AddMember(scene, type, 5).IsValid());
  EXPECT_EQ(document.GetType(scene), 6) << "the array became an object";
  EXPECT_TRUE(document.AddMember(scene + "." + type, voice, 6).IsValid());
  // SetText creates the missing last member under the three existing levels; dots separate the
  // names in a path.
  EXPECT_TRUE(document.SetText(scene + "." + type + "." + voice + "." + Utf8ToCp936("发音"),
                               "Xiaoyun"));
  EXPECT_EQ(platform::Cp936ToUtf8(document.ToText()),
            R"({"通用场景":{"标准女声":{"小云":{"发音":"Xiaoyun"}}}})");
}

TEST(JsonStructure, InsertsMembersAtAPositionOrReplacesInPlace) {
  JsonDocument document;
  ASSERT_TRUE(document.Load(R"({"a":1,"b":2})"));
  // The object starts with 2 members and has 3 after "first" goes in at 0, so index 3 appends
  // "last" while index 9 is beyond the count and fails.
  EXPECT_TRUE(document.InsertMember({}, 0, "first", 2).IsValid());
  EXPECT_TRUE(document.InsertMember({}, 3, "last").IsValid());
  // Kind 3 replaces b's value 2 with false while b stays third, as the final text shows.
  EXPECT_TRUE(document.InsertMember({}, 0, "b", 3).IsValid()) << "existing name: position ignored";
  EXPECT_FALSE(document.InsertMember({}, 9, "far").IsValid());
  EXPECT_FALSE(document.InsertMember({}, -1, "negative").IsValid());
  // Kind 2 writes as 0 and a member added without a kind writes as null, so the default kind is 0.
  EXPECT_EQ(document.ToText(), R"({"first":0,"a":1,"b":false,"last":null})");
  // Kinds outside 0..6 are refused before any member is made, so no "bad" member is left behind.
  EXPECT_FALSE(document.AddMember({}, "bad", 7).IsValid());
  EXPECT_FALSE(document.AddMember({}, "bad", -1).IsValid());
  EXPECT_FALSE(document.Exists("bad"));
}

TEST(JsonStructure, InsertsAndRemovesElements) {
  JsonDocument document;
  ASSERT_TRUE(document.Load("[1,2,3]"));
  // The array holds 3 elements, so index 3 is its end; kind 4 appends an empty string.
  EXPECT_TRUE(document.InsertElement({}, 3, 4).IsValid()) << "at the count: appends";
  EXPECT_FALSE(document.InsertElement({}, 5).IsValid()) << "beyond the count";
  // Without a kind the new element is null (kind 0).
  EXPECT_TRUE(document.InsertElement({}, 0, 0).IsValid());
  EXPECT_EQ(document.ToText(), R"([null,1,2,3,""])");
  EXPECT_TRUE(document.RemoveElement({}, 0));
  // After removing index 0 four elements remain, so index 4 is past the end and nothing changes.
  EXPECT_FALSE(document.RemoveElement({}, 4));
  EXPECT_EQ(document.ToText(), R"([1,2,3,""])");
  // Kind 6 appends an empty object.
  EXPECT_TRUE(document.AppendElement({}, 6).IsValid());
  EXPECT_EQ(document.ToText(), R"([1,2,3,"",{}])");
}

TEST(JsonStructure, RemovesMembersAndCreatesThePathEvenWhenNothingIsRemoved) {
  JsonDocument document;
  ASSERT_TRUE(document.Load(R"({"a":1,"b":{"c":2},"d":3})"));
  EXPECT_TRUE(document.RemoveMember({}, "b"));
  EXPECT_FALSE(document.RemoveMember({}, "b"));
  // RemoveMember creates x and then y (as null) while walking its path, then fails to find z; it
  // returns false but the created nodes stay.
  EXPECT_FALSE(document.RemoveMember("x.y", "z"));
  EXPECT_EQ(document.ToText(), R"({"a":1,"d":3,"x":{"y":null}})");
}

TEST(JsonStructure, HandlesOnRemovedNodesStayUsable) {
  JsonDocument document;
  ASSERT_TRUE(document.Load(R"({"list":[1,[2,3]],"obj":{"k":"v"}})"));
  const JsonHandle list = document.GetMember({}, "list");
  const JsonHandle inner = list.GetByIndex({}, 1);
  JsonHandle object = document.GetMember({}, "obj");
  // Removing a member detaches its node and drops everything beneath it, yet handles taken earlier
  // can still read the node's kind.
  ASSERT_TRUE(document.RemoveMember({}, "list"));
  ASSERT_TRUE(document.RemoveMember({}, "obj"));
  EXPECT_EQ(list.GetType(), 5);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(inner.GetType(), 5);
  EXPECT_EQ(inner.GetCount(), 0);
  EXPECT_EQ(object.GetType(), 6);
  // With its table gone the object yields no members, no name and no parent, and it refuses new
  // members.
  EXPECT_EQ(object.GetText("k"), "");
  EXPECT_EQ(object.GetName(), "");
  EXPECT_FALSE(object.GetParent().IsValid());
  EXPECT_EQ(object.ToText(), "") << "an object without its table writes nothing";
  EXPECT_FALSE(object.AddMember({}, "new").IsValid());
}

TEST(JsonStructure, ClonesShareTheirNode) {
  JsonDocument document;
  ASSERT_TRUE(document.Load(R"({"a":1})"));
  JsonHandle handle = document.GetMember({}, "a");
  {
    // Clone gives a second handle on the same node, and copying a handle does the same, so a write
    // through either is seen by the original and by the document.
    const JsonHandle clone = handle.Clone();
    EXPECT_EQ(clone.GetNode(), handle.GetNode());
    JsonHandle writer = clone;
    writer.SetInt({}, 5);
  }
  EXPECT_EQ(handle.GetInt(), 5);
  EXPECT_EQ(document.GetInt("a"), 5);
  // A handle on no node answers every getter with its empty value (-1 for the kind) and fails
  // every setter.
  handle.SetNode(nullptr);
  EXPECT_FALSE(handle.IsValid());
  EXPECT_EQ(handle.GetType(), -1);
  EXPECT_EQ(handle.GetText(), "");
  EXPECT_FALSE(handle.SetText({}, "x"));
  EXPECT_FALSE(handle.AddMember({}, "m").IsValid());
}

TEST(JsonStructure, ReadsNamesIndexesParentsAndChildren) {
  JsonDocument document;
  ASSERT_TRUE(document.Load(R"({"z":1,"y":[true,false],"x":{}})"));
  // On an object GetByIndex counts members in document order; with 3 members, index 3 and negative
  // indexes fail.
  EXPECT_EQ(document.GetByIndex({}, 0).GetName(), "z");
  EXPECT_FALSE(document.GetByIndex({}, 3).IsValid());
  EXPECT_FALSE(document.GetByIndex({}, -1).IsValid());
  // The root and array elements have no name; "y[1]" indexes into the array y.
  EXPECT_EQ(document.GetName(), "");
  EXPECT_EQ(document.GetName("y[0]"), "");
  EXPECT_EQ(document.GetParent("y[1]").GetName(), "y");
  // The parent of a top-level member is the root node itself, and the root has none.
  EXPECT_EQ(document.GetParent("y").GetNode(), document.GetNode());
  EXPECT_FALSE(document.GetParent().IsValid());

  // The seed entry shows whether each call replaces or keeps the vector's contents.
  std::vector<std::string> names{"stale"};
  EXPECT_EQ(document.GetNames({}, names), 3);
  EXPECT_EQ(names, (std::vector<std::string>{"z", "y", "x"}));
  // A non-object leaves the vector as it was, unlike an empty object, which clears it.
  EXPECT_EQ(document.GetNames("y", names), 0);
  EXPECT_EQ(names.size(), 3u) << "untouched for a node that is not an object";
  EXPECT_EQ(document.GetNames("x", names), 0);
  EXPECT_TRUE(names.empty()) << "an empty object replaces the contents";

  // Five default handles show that GetChildren resizes the output to the child count.
  std::vector<JsonHandle> children(5);
  EXPECT_EQ(document.GetChildren("y", children), 2);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_TRUE(children[0].GetBool());
  // Unlike GetNames, an empty object leaves the previous children in place.
  EXPECT_EQ(document.GetChildren("x", children), 0);
  EXPECT_EQ(children.size(), 2u) << "no children: the output is untouched";
}

TEST(JsonStructure, MakesObjectsAndArraysAndClears) {
  JsonDocument document;
  ASSERT_TRUE(document.Load(R"({"s":"x","o":{"k":1},"n":1.5,"b":true})"));
  // MakeArray turns the string member into an empty array in place.
  EXPECT_TRUE(document.MakeArray("s"));
  EXPECT_TRUE(document.MakeObject("o"));
  // Clear resets a value but keeps each node's kind: the object empties, the real reads 0.0 and
  // stays kind 1, and true becomes false.
  document.Clear("o");
  document.Clear("n");
  document.Clear("b");
  EXPECT_EQ(document.ToText(), R"({"s":[],"o":{},"n":,"b":false})");
  EXPECT_EQ(document.GetReal("n"), 0.0);
  EXPECT_EQ(document.GetType("n"), 1);
  EXPECT_TRUE(document.AddMember("o", "again").IsValid()) << "a cleared object keeps its table";
}

TEST(JsonStructure, NewNodeMakesDetachedNodesOfValidKinds) {
  JsonDocument document;
  ASSERT_TRUE(document.Load());
  // Each of kinds 0 to 6 gives a node of that kind with no parent, attached nowhere in the
  // document.
  for (int kind = 0; kind <= 6; ++kind) {
    JsonNode* node = document.NewNode(kind);
    ASSERT_NE(node, nullptr) << kind;
    EXPECT_EQ(static_cast<int>(node->kind), kind);
    EXPECT_EQ(node->parent, nullptr);
  }
  // A fresh real reads "0" and a fresh boolean "false".
  EXPECT_EQ(JsonHandle(document.NewNode(1)).GetText(), "0");
  EXPECT_EQ(JsonHandle(document.NewNode(3)).GetText(), "false");
  // Kinds outside 0..6 yield null, and so does a default-constructed handle.
  EXPECT_EQ(document.NewNode(7), nullptr);
  EXPECT_EQ(document.NewNode(-1), nullptr);
  EXPECT_EQ(JsonHandle().NewNode(0), nullptr);
}

TEST(JsonDocument, FreesEverythingAndMovesOwnership) {
  JsonDocument first;
  ASSERT_TRUE(first.Load(R"({"a":[1,2,3]})"));
  // Moving hands the whole tree to the new document and leaves the source invalid; move-assignment
  // replaces the target's tree.
  JsonDocument second(std::move(first));
  EXPECT_FALSE(first.IsValid());
  EXPECT_EQ(second.ToText(), R"({"a":[1,2,3]})");
  JsonDocument third;
  ASSERT_TRUE(third.Parse("[]"));
  third = std::move(second);
  EXPECT_EQ(third.GetCount("a"), 3);
  // Free releases the tree; a freed document writes empty text and may be freed again.
  third.Free();
  EXPECT_FALSE(third.IsValid());
  EXPECT_EQ(third.ToText(), "");
  third.Free();
}

}  // namespace
}  // namespace shengxia::json
