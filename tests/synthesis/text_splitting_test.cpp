/*
 * Tests SplitText, which cuts a text into pieces of at most a limit of characters, counting code
 * points and each stray byte as one, and never inside a grapheme cluster unless the cluster alone
 * is longer than the limit. The named cases show which boundary it picks: a sentence end first,
 * then a clause mark, then white space, and only then a hard cut. ExpectWellCut checks what every
 * split must satisfy, and the other helpers build texts for it or compare exact cuts. Further
 * tests cover clusters, several threads splitting at once, and a megabyte of input.
 */
#include "synthesis/text_splitting.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text/utf_codec.h"

namespace shengxia::synthesis {
namespace {

// The three UTF-8 bytes of U+3000, which the checks below count as white space.
constexpr std::string_view kIdeographicSpace = "\u3000";

// Whether `text` is nothing but spaces, tabs, CR, LF and ideographic spaces.
bool IsBlank(std::string_view text) {
  // The ideographic space is tested first, because its lead byte is not one of the ASCII blanks;
  // an empty text counts as blank.
  while (!text.empty()) {
    if (text.starts_with(kIdeographicSpace)) {
      text.remove_prefix(kIdeographicSpace.size());
    } else if (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
               text.front() == '\n') {
      text.remove_prefix(1);
    } else {
      return false;
    }
  }
  return true;
}

// A single byte can only match the ASCII blanks, so an ideographic space at either end is checked
// separately; it is called only after the piece's size has been asserted above zero.
bool StartsOrEndsBlank(std::string_view text) {
  return IsBlank(text.substr(0, 1)) || IsBlank(text.substr(text.size() - 1)) ||
         text.starts_with(kIdeographicSpace) || text.ends_with(kIdeographicSpace);
}

// For each byte offset (and the end), whether a character starts there.
std::vector<bool> CharacterStarts(std::string_view text) {
  // One slot more than the text's bytes, so the end offset also counts as a start.
  std::vector<bool> starts(text.size() + 1, false);
  for (std::size_t index = 0; index < text.size();) {
    starts[index] = true;
    // The step is at least one byte, so the loop moves on even where the reported sequence length
    // is zero.
    index += std::max<std::size_t>(platform::Utf8SequenceLength(text, index), 1);
  }
  starts[text.size()] = true;
  return starts;
}

// Copies each piece's text, so a split can be compared with a table of expected strings.
std::vector<std::string> PieceTexts(std::string_view text, std::size_t limit) {
  std::vector<std::string> texts;
  for (const TextPiece& piece : SplitText(text, limit)) {
    texts.emplace_back(PieceText(text, piece));
  }
  return texts;
}

// The properties every split must have; the text is rebuilt from the gaps
// and the pieces.
void ExpectWellCut(std::string_view text, std::size_t limit) {
  const std::vector<TextPiece> pieces = SplitText(text, limit);
  // A text within the limit comes back as one untrimmed piece covering all of it; for the empty
  // text, that is {0, 0}.
  if (CountCodePoints(text) <= limit) {
    EXPECT_EQ(pieces, std::vector<TextPiece>{(TextPiece{0, text.size()})});
    return;
  }
  const std::vector<bool> starts = CharacterStarts(text);
  std::string rebuilt;
  std::size_t previous_end = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const TextPiece& piece = pieces[i];
    // Pieces come in order and never overlap.
    ASSERT_GE(piece.offset, previous_end) << "piece " << i;
    ASSERT_LE(piece.offset + piece.size, text.size()) << "piece " << i;
    ASSERT_GT(piece.size, 0u) << "piece " << i;
    // What lies between two pieces may only be white space, which the split drops.
    const std::string_view gap = text.substr(previous_end, piece.offset - previous_end);
    const std::string_view piece_text = PieceText(text, piece);
    EXPECT_TRUE(IsBlank(gap)) << "before piece " << i;
    EXPECT_LE(CountCodePoints(piece_text), limit) << "piece " << i;
    EXPECT_FALSE(StartsOrEndsBlank(piece_text)) << "piece " << i << ": " << piece_text;
    // Both ends must fall on character starts, so no UTF-8 sequence is split; each stray byte is a
    // character of its own.
    EXPECT_TRUE(starts[piece.offset] && starts[piece.offset + piece.size]) << "piece " << i;
    rebuilt += gap;
    rebuilt += piece_text;
    previous_end = piece.offset + piece.size;
  }
  // White space after the last piece is dropped too, and with it the gaps and pieces must rebuild
  // the text byte for byte.
  const std::string_view tail = text.substr(previous_end);
  EXPECT_TRUE(IsBlank(tail));
  rebuilt += tail;
  EXPECT_EQ(rebuilt, text);
}

// `count` characters cycling through Chinese, ASCII, punctuation and spaces.
std::string MixedText(std::size_t count) {
  // Eight entries, so MixedText(limit) is exactly at the limit and MixedText(limit + 1) is one
  // character over.
  static constexpr std::string_view kCycle[] = {"声", "a", "。", " ", "匣", ",", "b", "！"};
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += kCycle[i % std::size(kCycle)];
  return text;
}

std::string LongChineseText() {
  static constexpr std::string_view kSentences[] = {
      "今天天气很好，我们去公园散步吧。",
      "你觉得怎么样？",
      "我觉得不错！",
      "走吧；……",
      "他说：“好的。”",
      "Mixed in: English, too. ",
      "第二段\r\n",
      "没有标点的一句很长很长的话没有标点的一句很长很长的话没有标点的一句很长很长的话",
      "　全角空格之后\n",
  };
  std::string text;
  // Repeats the sentences until there are at least 10000 code points; they bring CR LF, an
  // ideographic space and a long unpunctuated run, which can only be cut at a space or by a hard
  // cut.
  for (std::size_t i = 0; CountCodePoints(text) < 10000; ++i) {
    text += kSentences[i % std::size(kSentences)];
  }
  return text;
}

// A byte that begins no well-formed sequence counts as one character, so a truncated or overlong
// sequence and an encoded surrogate count one per byte.
TEST(CountCodePoints, CountsCharactersAndEachStrayByteAsOne) {
  struct Case {
    std::string_view text;
    std::size_t expected;
  } const cases[] = {
      {"", 0},
      {"abc", 3},
      {"声匣语音", 4},
      {"a😀b", 3},
      {"\u3000\r\n", 3},
      {"a\xFF" "b", 3},
      {"\xE4\xBD", 2},           // truncated three-byte sequence
      {"\xC0\x80", 2},           // overlong form
      {"\xED\xA0\x80", 3},       // surrogate
      {"\x80\x80" "中", 3},      // stray continuation bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountCodePoints(c.text), c.expected) << c.text;
  }
}

TEST(SplitText, PiecesRebuildTheTextForManyTextsAndLimits) {
  const std::string long_text = LongChineseText();
  // At least 1000 bytes of white space only: over every limit, and nothing to keep.
  const std::string blank = [] {
    std::string text;
    while (text.size() < 1000) text += " \t\r\n\u3000 \n";
    return text;
  }();
  const std::vector<std::string> fixed_texts = {
      "今天天气很好，我们去公园散步吧。你觉得怎么样？我觉得不错！走吧；……好的。",
      "The quick brown fox jumps over the lazy dog. Pi is 3.14, roughly! Is it? Yes; it "
      "is... Really.",
      "你好 world。This is 测试, okay? 「引号」里面的话。』(x) [y]\tTab “结束”",
      "没有任何标点符号的一段中文文字和abcdefghijklmnopqrstuvwxyz英文字母混在一起",
      long_text,
      blank,
      "第一行\r\n第二行\r\n\r\n第三行。\r\n  line four \r\n",
      "\u3000 \n 前后都有空白，中间也有　全角空格。 \t\n\u3000",
      "\xFF\xFE stray\x80 bytes \xE4\xBD truncated, still cut。",
      "",
  };
  for (const std::size_t limit : {1u, 2u, 3u, 7u, 300u}) {
    std::vector<std::string> texts = fixed_texts;
    texts.push_back(MixedText(limit));
    texts.push_back(MixedText(limit + 1));
    // limit - 1 characters between two spaces make limit + 1 in all, so the split runs and must
    // trim both spaces.
    texts.push_back(" " + MixedText(limit - 1) + " ");
    // A four-byte character as the last one that fits, then as the first
    // one that does not.
    texts.push_back(std::string(limit - 1, 'a') + "😀" + "bc d😀");
    texts.push_back(std::string(limit, 'a') + "😀😀");
    for (const std::string& text : texts) {
      SCOPED_TRACE(::testing::Message() << "limit " << limit << ", text \""
                                        << text.substr(0, 60) << "\"");
      ExpectWellCut(text, limit);
    }
  }
}

// For example, with limit 12, "one two, three four five" is cut after "two," because a clause mark
// beats the later space; then "three four five" is 15 characters and is cut at its last space
// within 12, giving "three four" and "five".
TEST(SplitText, CutsAtTheBestBoundaryInsideTheLimit) {
  struct Case {
    const char* name;
    std::string_view text;
    std::size_t limit;
    std::vector<std::string> expected;
  } const cases[] = {
      {"sentence end before later clause mark and space", "甲乙，丙。丁 戊，己庚", 9,
       {"甲乙，丙。", "丁 戊，己庚"}},
      {"clause mark before later space", "one two, three four five", 12,
       {"one two,", "three four", "five"}},
      {"space before hard cut", "abcd efgh", 6, {"abcd", "efgh"}},
      {"hard cut", "abcdefgh", 3, {"abc", "def", "gh"}},
      {"hard cut between Chinese characters", "中文字符测试", 4, {"中文字符", "测试"}},
      {"hard cut around four-byte characters", "a😀b😀c", 2, {"a😀", "b😀", "c"}},
      {"limit 0 is 1", "ab", 0, {"a", "b"}},
      {"decimal point is no sentence end", "Pi is 3.14 today. Yes", 12,
       {"Pi is 3.14", "today. Yes"}},
      {"ASCII mark needs white space after it", "a.b c! d", 6, {"a.b c!", "d"}},
      {"ASCII mark before a tab beats a later space", "a!\tb c d", 5, {"a!", "b c d"}},
      {"\"...\" cut inside falls back", "Go on. Wait... what", 13, {"Go on.", "Wait... what"}},
      {"\"...\" before a space is one end", "Hmm... ok then go", 10, {"Hmm...", "ok then go"}},
      {"\"……\" cut inside falls back", "好的。然后……再见", 6, {"好的。", "然后……再见"}},
      {"\"……\" whole is a sentence end", "然后……再见了朋友", 6, {"然后……", "再见了朋友"}},
      {"\"！？\" stays together", "嗯。真的吗！？", 6, {"嗯。", "真的吗！？"}},
      {"LF beats a later clause mark", "第一行\n第二行，第三", 8, {"第一行", "第二行，第三"}},
      {"CR LF", "ab\r\ncd, ef gh", 8, {"ab", "cd,", "ef gh"}},
      {"lone CR", "one\rtwo three", 9, {"one", "two three"}},
      {"line break right after the limit", "ab, c\nd", 5, {"ab, c", "d"}},
      {"closing quote stays with the sentence", "他说：“走吧。”然后走了", 8,
       {"他说：“走吧。”", "然后走了"}},
      {"closing ASCII quote before a space", "He said \"Stop.\" Then left", 17,
       {"He said \"Stop.\"", "Then left"}},
      {"closer that does not fit starts the next piece", "走吧。」好", 3, {"走吧。", "」好"}},
      {"ideographic space is a space", "甲乙\u3000丙丁戊", 4, {"甲乙", "丙丁戊"}},
      {"trailing ideographic space is trimmed", "甲乙\u3000\n丙丁\u3000", 3, {"甲乙", "丙丁"}},
      {"leading white space is not counted", "  abcdef", 4, {"abcd", "ef"}},
      {"white space between pieces is dropped", "ab. \r\n\t\u3000 cd", 3, {"ab.", "cd"}},
      {"stray bytes count one each", "\xFF\xFE" "ab", 2, {"\xFF\xFE", "ab"}},
      {"truncated sequence counts per byte", "\xE4\xBD" "a", 2, {"\xE4\xBD", "a"}},
      {"text within the limit is untouched", "  hi \n", 6, {"  hi \n"}},
      {"empty text is one empty piece", "", 5, {""}},
      {"blank text over the limit has no pieces", " \n\t\u3000 ", 3, {}},
  };
  // Also shown: "3.14" is no sentence end because no white space follows the point, and limit 0 is
  // treated as 1.
  for (const auto& c : cases) {
    EXPECT_EQ(PieceTexts(c.text, c.limit), c.expected) << c.name;
  }
}

// A text given cluster by cluster, as Unicode's grapheme cluster rules
// divide it.
struct ClusteredText {
  // Shown in the trace of a failing check.
  const char* name;
  // Joined in order, these make the text to split; each is meant as one cluster.
  std::vector<std::string_view> clusters;
};

// Splits the text the clusters make: the split must be well cut, and every
// piece must start and end between clusters, except inside a cluster longer
// than the limit, which may be cut between its characters.
void ExpectWholeClusters(const ClusteredText& clustered, std::size_t limit) {
  std::string text;
  std::vector<std::size_t> cut_points;
  for (const std::string_view cluster : clustered.clusters) {
    // Every boundary between clusters is an allowed cut.
    cut_points.push_back(text.size());
    // Inside a cluster longer than the limit, each character start is also allowed; for example,
    // with limit 2, the five code points of a three-person family may be cut after each one.
    if (CountCodePoints(cluster) > limit) {
      const std::vector<bool> starts = CharacterStarts(cluster);
      for (std::size_t index = 1; index < cluster.size(); ++index) {
        if (starts[index]) cut_points.push_back(text.size() + index);
      }
    }
    text += cluster;
  }
  // The end of the text is allowed too, since every piece's end offset is checked.
  cut_points.push_back(text.size());

  // The general properties come first; the cluster check then looks only at where pieces begin and
  // end.
  ExpectWellCut(text, limit);
  const auto allowed = [&](std::size_t offset) {
    return std::find(cut_points.begin(), cut_points.end(), offset) != cut_points.end();
  };
  for (const TextPiece& piece : SplitText(text, limit)) {
    EXPECT_TRUE(allowed(piece.offset))
        << "piece at " << piece.offset << ": " << PieceText(text, piece);
    EXPECT_TRUE(allowed(piece.offset + piece.size))
        << "piece at " << piece.offset << ": " << PieceText(text, piece);
  }
}

TEST(SplitText, NeverCutsInsideAGraphemeCluster) {
  const ClusteredText texts[] = {
      {"combining marks",
       {"e\u0301", "t", "e\u0301", " ", "o\u0308\u0304", "n\u0303", "a\u0300", "\uFF0C", "i\u0302",
        "c\u0327", "a", ".", " ", "\u58F0\u0301"}},
      {"ZWJ sequences and modifiers",
       {"\U0001F469\u200D\U0001F469\u200D\U0001F467", " ", "\U0001F468\u200D\U0001F4BB", "a",
        "\U0001F44D\U0001F3FD", "\U0001F3F3\uFE0F\u200D\U0001F308",
        "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", "\u3002"}},
      {"flags",
       {"\U0001F1E8\U0001F1F3", "\U0001F1EF\U0001F1F5", " ", "\U0001F1EB\U0001F1F7",
        "\uFF0C", "\U0001F1E9\U0001F1EA", "\U0001F1E8\U0001F1F3", "\u3002", " ", "x"}},
      {"variation selectors and keycaps",
       {"\u2764\uFE0F", "\u263A\uFE0E", "\u845B\U000E0100", "#\uFE0F\u20E3", " ",
        "\u845B\U000E0101", "1\uFE0F\u20E3", "\u2764\uFE0F"}},
      {"Hangul jamo",
       {"\u1100\u1161\u11A8", "\u1100\u1161", " ", "\u1112\u1161\u11AB", "\uD55C",
        "\u1100\u1100\u1161\u11A8", "\u1100\u1161\u11A8\u11A8", "."}},
      {"line breaks between clusters",
       {"a\u0301", "\r\n", "b\u0301", "\n", "\U0001F1E8\U0001F1F3", "\r\n", "\r\n", "c\u0301"}},
      // A byte of no well-formed sequence is one character and, read as
      // U+FFFD, keeps the marks after it; the bytes of a truncated sequence
      // stay separate characters.
      {"invalid bytes next to combining marks",
       {"\xFF\u0301", "\xE4", "\xBD\u0308\u0301", "e\u0301", "\xC0", "\x80\u0303",
        "\U0001F600\u0301", "\xED", "\xA0", "\x80\u0301\u0301", "a", "\xF0", "\x9F",
        "\x98\u0301"}},
  };
  for (const ClusteredText& text : texts) {
    // Limit 1 makes every multi-character cluster overlong, so cuts inside clusters are exercised
    // as well.
    for (const std::size_t limit : {1u, 2u, 3u, 5u}) {
      SCOPED_TRACE(::testing::Message() << text.name << ", limit " << limit);
      ExpectWholeClusters(text, limit);
    }
  }
}

TEST(SplitText, MovesAStraddlingClusterWholeAndCutsOnlyAnOverlongOne) {
  struct Case {
    const char* name;
    std::string_view text;
    std::size_t limit;
    std::vector<std::string> expected;
  } const cases[] = {
      {"combining mark stays with its base", "cafe\u0301s", 4, {"caf", "e\u0301s"}},
      {"flag moves whole", "ab\U0001F1E8\U0001F1F3", 3, {"ab", "\U0001F1E8\U0001F1F3"}},
      {"ZWJ sequence moves whole", "ab\U0001F468\u200D\U0001F4BB", 4,
       {"ab", "\U0001F468\u200D\U0001F4BB"}},
      {"variation sequence moves whole", "a\u845B\U000E0100", 2, {"a", "\u845B\U000E0100"}},
      {"jamo syllable moves whole", "\u1100\u1161\u11A8\u1100\u1161\u11A8", 4,
       {"\u1100\u1161\u11A8", "\u1100\u1161\u11A8"}},
      {"clause mark after a cluster", "e\u0301\uFF0Cabc", 4, {"e\u0301\uFF0C", "abc"}},
      // No piece could hold these clusters: they are cut at the limit.
      {"family longer than the limit", "\U0001F469\u200D\U0001F469\u200D\U0001F467", 2,
       {"\U0001F469\u200D", "\U0001F469\u200D", "\U0001F467"}},
      {"seven-character family, limit 2, after a word",
       "ab \U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 2,
       {"ab", "\U0001F468\u200D", "\U0001F469\u200D", "\U0001F467\u200D", "\U0001F466"}},
      {"flag with limit 1", "\U0001F1E8\U0001F1F3", 1, {"\U0001F1E8", "\U0001F1F3"}},
      // Each stray byte is one character of its own; a mark after one stays
      // with it.
      {"mark after the second byte of a truncated sequence", "e\xE4\xBD\u0301", 3,
       {"e\xE4", "\xBD\u0301"}},
      {"mark after a stray byte", "ab\xFF\u0301" "cd", 3, {"ab", "\xFF\u0301" "c", "d"}},
      {"mark after a stray continuation byte", "\U0001F600\x80\u0301", 2,
       {"\U0001F600", "\x80\u0301"}},
      {"space carrying a mark is kept", "ab \u0301cd", 3, {"ab", " \u0301c", "d"}},
      {"CR LF is cut before like a line break", "a\u0301\r\nb", 2, {"a\u0301", "b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PieceTexts(c.text, c.limit), c.expected) << c.name;
  }
}

// The expected cuts are computed on one thread before any other thread starts.
TEST(SplitText, GivesTheSameCutsOnSeveralThreadsAtOnce) {
  std::string text;
  while (CountCodePoints(text) < 3000) {
    text += "e\u0301\U0001F1E8\U0001F1F3 \U0001F469\u200D\U0001F469\u200D\U0001F467，声匣。";
  }
  const std::vector<TextPiece> expected = SplitText(text, 7);
  std::vector<std::vector<TextPiece>> results(4);
  {
    // Each thread writes only its own result; leaving this block joins all the jthreads, so the
    // results are complete before they are compared.
    std::vector<std::jthread> threads;
    for (std::vector<TextPiece>& result : results) {
      threads.emplace_back([&text, &result] {
        for (int i = 0; i < 20; ++i) result = SplitText(text, 7);
      });
    }
  }
  for (const std::vector<TextPiece>& result : results) EXPECT_EQ(result, expected);
}

// The repeated sentence's only clause mark is the Chinese comma, and it has no sentence end, so
// every piece but the last should end at a comma.
TEST(SplitText, SplitsAMegabyteText) {
  std::string text;
  while (text.size() < (1u << 20)) text += "很长的一句话没有句号，只有逗号 and some words ";
  const std::vector<TextPiece> pieces = SplitText(text, kDefaultPieceLimit);
  ASSERT_FALSE(pieces.empty());
  // The text starts with a character that is not blank, so the first piece starts at 0.
  EXPECT_EQ(pieces.front().offset, 0u);
  // Only the final space of the repeated text may be left after the last piece.
  EXPECT_LE(text.size() - (pieces.back().offset + pieces.back().size), 1u);
  // The last piece is left out, since it ends where the text ends rather than at a comma.
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    const std::string_view piece_text = PieceText(text, pieces[i]);
    EXPECT_LE(CountCodePoints(piece_text), kDefaultPieceLimit);
    EXPECT_TRUE(piece_text.ends_with("，")) << pieces[i].offset;
  }
}

}  // namespace
}  // namespace shengxia::synthesis
