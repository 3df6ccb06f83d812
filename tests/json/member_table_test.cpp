/*
 * Checks the hash table that holds an object's members: the hash function, bucket growth, and
 * replacement of an existing name. RootTable reaches straight into the root node's table, so each
 * test loads an object root before calling it.
 */
#include "json/member_table.h"

#include <string>

#include <gtest/gtest.h>

#include "json/json_document.h"

namespace shengxia::json {
namespace {

MemberTable* RootTable(const JsonDocument& document) { return document.GetNode()->value.table; }

TEST(MemberTable, HashesTheUtf16BytesFromLastToFirst) {
  // Hash folds the name's UTF-16 bytes from last to first as h*31 + byte, so "A" (bytes 41 00)
  // gives 0*31+0 and then 0*31+0x41 = 65.
  EXPECT_EQ(MemberTable::Hash(u"A"), 65u);
  // "AB": bytes 41 00 42 00, taken as 00 42 00 41.
  EXPECT_EQ(MemberTable::Hash(u"AB"), ((0u * 31 + 0x42) * 31 + 0) * 31 + 0x41);
  EXPECT_EQ(MemberTable::Hash(u""), 0u);

  JsonDocument document;
  ASSERT_TRUE(document.Load("{}"));
  // A fresh table has 11 buckets, and 65 mod 11 = 10, matching a bucket chosen by remainder.
  EXPECT_EQ(RootTable(document)->BucketOf(MemberTable::Hash(u"A")), 10);
}

TEST(MemberTable, GrowsAtTheLoadFactorAndKeepsEveryMemberFindable) {
  JsonDocument document;
  ASSERT_TRUE(document.Load());
  const MemberTable* table = RootTable(document);
  EXPECT_EQ(table->bucket_count, 11);
  EXPECT_EQ(table->grow_threshold, 8);

  struct Step {
    int members;
    int buckets;
  } const steps[] = {{8, 11}, {9, 23}, {17, 23}, {18, 47}, {200, 383}};
  int added = 0;
  for (const auto& step : steps) {
    for (; added < step.members; ++added) {
      ASSERT_TRUE(document.AddMember({}, "m" + std::to_string(added)).IsValid());
    }
    EXPECT_EQ(table->bucket_count, step.buckets) << step.members;
  }
  for (int i = 0; i < added; ++i) {
    EXPECT_EQ(document.GetType("m" + std::to_string(i)), 0) << i;
  }
  std::vector<std::string> names;
  // Names still come back in insertion order after every regrowth.
  ASSERT_EQ(document.GetNames({}, names), 200);
  EXPECT_EQ(names.front(), "m0");
  EXPECT_EQ(names.back(), "m199");
}

TEST(MemberTable, ReplacesAnExistingNameInPlace) {
  JsonDocument document;
  ASSERT_TRUE(document.Load("{\"a\":1,\"b\":{\"x\":[1,2]},\"c\":3}"));
  const char16_t* old_name = document.GetMember({}, "b").GetNode()->name;
  const JsonHandle old_b = document.GetMember({}, "b");

  // AddMember with an existing name replaces that member's value at its position, leaving the
  // count at 3.
  const JsonHandle new_b = document.AddMember({}, "b", 4);
  ASSERT_TRUE(new_b.IsValid());
  EXPECT_EQ(document.ToText(), "{\"a\":1,\"b\":\"\",\"c\":3}");
  EXPECT_EQ(new_b.GetNode()->name, old_name) << "the name text is taken over, not copied";
  EXPECT_EQ(old_b.GetType(), 6) << "the replaced node keeps its kind";
  EXPECT_EQ(old_b.GetCount(), 0) << "but its members are gone";
  EXPECT_EQ(document.GetCount(), 3);
}

}  // namespace
}  // namespace shengxia::json
