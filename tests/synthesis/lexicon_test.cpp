// The pronunciation list: reading it, and applying it to a request's text.

#include "synthesis/lexicon.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/scoped_temp_dir.h"

namespace shengxia::synthesis {
namespace {

TEST(Lexicon, ReadsItsLinesAndNamesTheOnesItSkips) {
  const Lexicon lexicon = ParseLexicon(
      "\xEF\xBB\xBF# 多音字\n"
      "重庆=崇庆\r\n"
      "  银行 =  银杭 \n"
      "\n"
      "没有等号\n"
      "=没有原文\n"
      "嗯=\n"
      "a=b=c\n"
      "　长大　=　涨大\n"
      "重庆=虫庆\n");
  EXPECT_EQ(lexicon.entries, (std::vector<LexiconEntry>{{"重庆", "虫庆"},
                                                       {"银行", "银杭"},
                                                       {"嗯", ""},
                                                       {"a", "b=c"},
                                                       {"长大", "涨大"}}))
      << "the last line for a word counts, in the place of its first";
  EXPECT_EQ(lexicon.skipped_lines, (std::vector<std::size_t>{5, 6}));
  EXPECT_EQ(SkippedLinesSentence("/x/lexicon.txt", lexicon),
            "读音表 /x/lexicon.txt 的第 5、6 行没有“=”或“=”左边为空，已跳过。每行应写作“原文=读法”。");
  // When no line was skipped there is no sentence at all, rather than an empty one.
  EXPECT_EQ(SkippedLinesSentence("/x/lexicon.txt", ParseLexicon("a=b")), std::nullopt);
}

// At each position the longest entry wins, and its replacement is written out without being
// scanned again. So in "银行家去银行取银" the three-character entry takes the first word, then 银行 and 银
// take theirs. In "甲乙" the 乙 produced by replacing 甲 is not turned into 丙; only the original 乙 is.
// In "abc" the match of ab uses up the b, so bc never matches.
TEST(Lexicon, ReplacesTheLongestWordAtEachPlaceOnce) {
  struct Case {
    const char* name;
    std::string list;
    std::string text;
    std::string sent;
  } const cases[] = {
      {"a word", "重庆=崇庆", "我在重庆。", "我在崇庆。"},
      {"every place", "重庆=崇庆", "重庆和重庆", "崇庆和崇庆"},
      {"the longest wins", "银=寅\n银行=银杭\n银行家=银行加", "银行家去银行取银",
       "银行加去银杭取寅"},
      {"replaced text is not read again", "长大=长长大", "长大了", "长长大了"},
      {"overlapping entries, left first", "ab=X\nbc=Y", "abc", "Xc"},
      {"a replacement holding another word", "甲=乙\n乙=丙", "甲乙", "乙丙"},
      {"an empty replacement leaves the word out", "嗯=", "嗯，好的", "，好的"},
      {"no list: the text as it is", "", "重庆", "重庆"},
      {"characters outside code page 936", "😀=笑脸", "你好😀𠮷", "你好笑脸𠮷"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApplyLexicon(ParseLexicon(c.list), c.text), c.sent) << c.name;
  }
}

// A missing file counts as an empty list rather than a failure. A file written by LexiconFileText
// reads back to the same entries, including an empty replacement. A file in another encoding fails
// with a sentence saying it is not UTF-8.
TEST(Lexicon, FileIsOptionalAndMustBeUtf8) {
  testing::ScopedTempDir folder;
  const platform::Result<Lexicon> missing = ReadLexiconFile(folder.path() / "lexicon.txt");
  ASSERT_TRUE(missing.ok());
  EXPECT_TRUE(missing->empty());

  std::ofstream(folder.path() / "lexicon.txt") << LexiconFileText({{"重庆", "崇庆"}, {"嗯", ""}});
  const platform::Result<Lexicon> written = ReadLexiconFile(folder.path() / "lexicon.txt");
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written->entries, (std::vector<LexiconEntry>{{"重庆", "崇庆"}, {"嗯", ""}}));

  std::ofstream(folder.path() / "gbk.txt") << "\xD6\xD8\xC7\xEC=\xB3\xE7\xC7\xEC";  // 重庆=崇庆
  const platform::Result<Lexicon> gbk = ReadLexiconFile(folder.path() / "gbk.txt");
  ASSERT_FALSE(gbk.ok());
  EXPECT_NE(gbk.failure().message.find("不是 UTF-8 文本"), std::string::npos);
}

}  // namespace
}  // namespace shengxia::synthesis
