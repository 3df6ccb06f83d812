// Pause marks and cues: what a text becomes before anything is sent.

#include "synthesis/script.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "synthesis/lexicon.h"
#include "synthesis/pause_marks.h"

namespace shengxia::synthesis {
namespace {

// The base voice. PartsOf checks that every segment in the cutting tests keeps it, since no roles
// are given there.
const SegmentVoice kVoice{.voice = "Xiaoyun", .volume = 50, .speech_rate = 0, .pitch_rate = 0};

// A mark is '[' or '【', the word 停顿 with 秒 or 毫秒, or pause with s or ms in any letter case, a
// plain unsigned decimal number, and the matching closing bracket. Spaces inside may be ASCII or
// ideographic, milliseconds are divided by 1000, and anything over 60 seconds stays as text.
TEST(PauseMarks, AreFoundOnlyWhereTheyMatchWhole) {
  struct Case {
    std::string text;
    std::vector<double> seconds;  // of the marks found, in order
  } const cases[] = {
      {"[停顿 2 秒]", {2}},
      {"[停顿2秒]", {2}},
      {"【停顿 1.5 秒】", {1.5}},
      {"[ 停顿　500　毫秒 ]", {0.5}},  // ideographic spaces too
      {"[pause 3s]", {3}},
      {"[pause 250ms]", {0.25}},
      {"[Pause 1S]", {1}},
      {"[停顿 0 秒]", {0}},
      {"[停顿 60 秒]", {60}},
      {"[停顿 60000 毫秒]", {60}},
      {"前[停顿 1 秒][pause 2s]后", {1, 2}},
      // Spoken as written:
      {"[停顿 61 秒]", {}},      // longer than a minute
      {"[停顿 -1 秒]", {}},      // no sign
      {"[停顿 2. 秒]", {}},      // a point needs digits after it
      {"[停顿 .5 秒]", {}},      // and before it
      {"[停顿 2 分钟]", {}},     // no such unit
      {"[停顿 2 秒】", {}},      // brackets of two kinds
      {"[停顿 2 秒", {}},        // unclosed
      {"[暂停 2 秒]", {}},       // another word
      {"[pause 2]", {}},         // no unit
      {"[pause2 s ms]", {}},     // two units
      {"[停顿 2s]", {}},         // the units belong to their words
      {"(停顿 2 秒)", {}},       // other brackets
      {"[停顿 ２ 秒]", {}},      // full-width digits
      {"[停顿 99999999999999999999999999999999999999 秒]", {}},
  };
  for (const Case& c : cases) {
    std::vector<double> found;
    for (const PauseMark& mark : FindPauseMarks(c.text)) found.push_back(mark.seconds);
    EXPECT_EQ(found, c.seconds) << c.text;
  }
  // 甲 and 乙 are three UTF-8 bytes each, so the mark starts at byte 3 and its size is the text's
  // size minus 6. Offset and size count bytes and cover both brackets.
  const std::string text = "甲[停顿 1 秒]乙";
  EXPECT_EQ(FindPauseMarks(text),
            (std::vector<PauseMark>{{.offset = 3, .size = text.size() - 6, .seconds = 1}}));
}

// What a segment is made of, for comparing.
struct Part {
  std::string text;
  double before = 0;
  double after = 0;
  // Defaulted equality lets EXPECT_EQ compare whole vectors of parts, and the operator<< below
  // prints them when a comparison fails.
  friend bool operator==(const Part&, const Part&) = default;
};

std::ostream& operator<<(std::ostream& out, const Part& part) {
  return out << "{" << part.text << ", " << part.before << ", " << part.after << "}";
}

// Runs ScriptSegments and reduces each segment to its text and silences. Along the way it checks
// that with no lexicon the sent text equals the written one, that the offset points at that
// written text in the input, and that the base voice is kept. On failure it returns no parts, so
// the case fails on comparison too.
std::vector<Part> PartsOf(const std::string& text, const ScriptOptions& options) {
  const platform::Result<std::vector<Segment>> segments = ScriptSegments(text, kVoice, options);
  EXPECT_TRUE(segments.ok()) << text;
  std::vector<Part> parts;
  if (!segments) return parts;
  for (const Segment& segment : *segments) {
    EXPECT_EQ(segment.text, segment.written);
    EXPECT_EQ(text.substr(segment.offset, segment.written.size()), segment.written)
        << "the segment stands where its offset says";
    EXPECT_EQ(segment.voice, kVoice);
    parts.push_back({segment.text, segment.silence_before, segment.silence_after});
  }
  return parts;
}

TEST(ScriptSegments, CutsTheTextAtItsMarksAndIntoCues) {
  // With cues off the text is split only at marks. cue_limit caps a cue's length in characters,
  // and 8 is small enough to force cuts inside sentences.
  const ScriptOptions plain{.cues = false};
  const ScriptOptions cues{.cues = true, .cue_limit = 24};
  const ScriptOptions short_cues{.cues = true, .cue_limit = 8};
  // A mark becomes silence_before of the next segment, or silence_after of the last one when
  // nothing follows it. Whitespace around a mark is trimmed, consecutive marks add up (1 + 0.5 =
  // 1.5), and a malformed mark stays in the spoken text.
  struct Case {
    const char* name;
    std::string text;
    ScriptOptions options;
    std::vector<Part> parts;
  } const cases[] = {
      {"no marks, no cues: the text as it is", "  你好。\n世界！ ", plain,
       {{"  你好。\n世界！ ", 0, 0}}},
      {"a mark between sentences", "你好。[停顿 1.5 秒]世界！", plain,
       {{"你好。", 0, 0}, {"世界！", 1.5, 0}}},
      {"marks at the start and the end", "[pause 500ms] 你好 [停顿 2 秒]", plain,
       {{"你好", 0.5, 2}}},
      {"marks in a row add up", "甲[停顿 1 秒]【停顿 500 毫秒】 乙", plain,
       {{"甲", 0, 0}, {"乙", 1.5, 0}}},
      {"a malformed mark is spoken", "甲[停顿 1 分]乙", plain, {{"甲[停顿 1 分]乙", 0, 0}}},
      {"Chinese sentences are cues", "今天天气很好。我们去公园吧！好不好？", cues,
       {{"今天天气很好。", 0, 0}, {"我们去公园吧！", 0, 0}, {"好不好？", 0, 0}}},
      {"English sentences are cues", "It is fine. Let us go!  Shall we?", cues,
       {{"It is fine.", 0, 0}, {"Let us go!", 0, 0}, {"Shall we?", 0, 0}}},
      {"a number is no sentence end", "It costs 3.14 yuan. OK", cues,
       {{"It costs 3.14 yuan.", 0, 0}, {"OK", 0, 0}}},
      {"mixed, with line breaks", "第一行 line one\n第二行。Second; third", cues,
       {{"第一行 line one", 0, 0}, {"第二行。", 0, 0}, {"Second;", 0, 0}, {"third", 0, 0}}},
      {"closing quotes stay with their sentence", "他说：“走吧。”我们就走了。", cues,
       {{"他说：“走吧。”", 0, 0}, {"我们就走了。", 0, 0}}},
      {"a long sentence is cut at its clauses", "一二三四五，六七八九十，甲乙丙丁。", short_cues,
       {{"一二三四五，", 0, 0}, {"六七八九十，", 0, 0}, {"甲乙丙丁。", 0, 0}}},
      {"then at spaces, then hard", "aaa bbb ccc 一二三四五六七八九十", short_cues,
       {{"aaa bbb", 0, 0}, {"ccc", 0, 0}, {"一二三四五六七八", 0, 0}, {"九十", 0, 0}}},
      {"a mark ends a cue", "你好[停顿 1 秒]世界。", cues, {{"你好", 0, 0}, {"世界。", 1, 0}}},
      {"marks at both ends, with cues", "[停顿 1 秒]你好。再见。[停顿 2 秒]", cues,
       {{"你好。", 1, 0}, {"再见。", 0, 2}}},
  };
  // With short_cues, a too-long sentence is cut first at its clause commas, then at spaces ('aaa
  // bbb' is 7 characters, and adding ' ccc' would pass 8), and last hard after 8 characters,
  // leaving '九十'. A point between digits does not end a sentence, closing quotes stay with their
  // sentence, and a line break ends a cue.
  for (const Case& c : cases) {
    EXPECT_EQ(PartsOf(c.text, c.options), c.parts) << c.name;
  }
}

// Who speaks each segment: the base voice, or a role's.
struct Spoken {
  std::string voice;
  std::int32_t speech_rate = 0;
  std::string text;
  double before = 0;
  friend bool operator==(const Spoken&, const Spoken&) = default;
};

std::ostream& operator<<(std::ostream& out, const Spoken& spoken) {
  return out << "{" << spoken.voice << " " << spoken.speech_rate << ": " << spoken.text << ", "
             << spoken.before << "}";
}

// A paragraph that begins with a declared name and a colon, full-width or ASCII, is spoken with
// that role's SegmentVoice, and the name and colon are dropped from its text. Leading spaces are
// allowed, and '\r\n' also ends a paragraph.
TEST(ScriptSegments, ParagraphsOfADeclaredRoleAreSpokenByItsVoice) {
  const SegmentVoice narrator{.voice = "Aixia", .volume = 50, .speech_rate = 0, .pitch_rate = 0};
  const SegmentVoice ming{.voice = "Xiaogang", .volume = 50, .speech_rate = -100, .pitch_rate = 0};
  const SegmentVoice mother{.voice = "Siqi", .volume = 60, .speech_rate = 0, .pitch_rate = 0};
  // 小明妈妈 begins with 小明, so the case with both shows the longer declared name is the one matched.
  const std::vector<ScriptRole> roles = {
      {"旁白", narrator}, {"小明", ming}, {"小明妈妈", mother}};
  struct Case {
    const char* name;
    std::string text;
    bool cues;
    std::vector<Spoken> spoken;
  } const cases[] = {
      {"roles, then a paragraph without a name", "旁白：从前有座山。\n小明：我饿了！\n今天下雨。",
       false,
       {{"Aixia", 0, "从前有座山。"}, {"Xiaogang", -100, "我饿了！"}, {"Xiaoyun", 0, "今天下雨。"}}},
      {"a name not declared is text", "小红：你好\r\n旁白：好", false,
       {{"Xiaoyun", 0, "小红：你好"}, {"Aixia", 0, "好"}}},
      {"an ASCII colon, spaces before the name", "  小明: hi", false, {{"Xiaogang", -100, "hi"}}},
      {"a name that starts another one", "小明妈妈：回家吃饭。\n小明：来了", false,
       {{"Siqi", 0, "回家吃饭。"}, {"Xiaogang", -100, "来了"}}},
      {"a name inside a paragraph is text", "他对小明：说", false, {{"Xiaoyun", 0, "他对小明：说"}}},
      {"cues never span two roles", "旁白：第一句。第二句\n小明：第三句。", true,
       {{"Aixia", 0, "第一句。"}, {"Aixia", 0, "第二句"}, {"Xiaogang", -100, "第三句。"}}},
      {"pauses inside a role's paragraph", "旁白：甲[停顿 1 秒]乙\n小明：丙", false,
       {{"Aixia", 0, "甲"}, {"Aixia", 0, "乙", 1}, {"Xiaogang", -100, "丙"}}},
  };
  // Only the offset, voice name, speech rate, text and leading silence are compared. A paragraph
  // without a declared name falls back to kVoice.
  for (const Case& c : cases) {
    const platform::Result<std::vector<Segment>> segments =
        ScriptSegments(c.text, kVoice, {.cues = c.cues, .roles = roles});
    ASSERT_TRUE(segments.ok()) << c.name;
    std::vector<Spoken> spoken;
    for (const Segment& segment : *segments) {
      EXPECT_EQ(c.text.substr(segment.offset, segment.written.size()), segment.written) << c.name;
      spoken.push_back({segment.voice.voice, segment.voice.speech_rate, segment.text,
                        segment.silence_before});
    }
    EXPECT_EQ(spoken, c.spoken) << c.name;
  }
  // Declared roles that no paragraph names change nothing.
  const platform::Result<std::vector<Segment>> plain =
      ScriptSegments("今天：很好\n明天", kVoice, {.roles = roles});
  ASSERT_TRUE(plain.ok());
  // 今天 is not a declared name, so its colon stays text and the result must match PlainTextSegments
  // exactly.
  EXPECT_EQ(*plain, PlainTextSegments("今天：很好\n明天", kVoice));
}

TEST(ScriptSegments, SendsTheListsWordsAndShowsTheTextAsWritten) {
  // Each line is a written=spoken pair. The segment's text carries the replacements sent to the
  // service, while written keeps the input, so offsets still point into the original.
  const Lexicon lexicon = ParseLexicon("重庆=崇庆\n长大=涨大");
  // With cues on or off, the one sentence stays a single segment after substitution.
  for (const bool cues : {false, true}) {
    const platform::Result<std::vector<Segment>> segments =
        ScriptSegments("我在重庆长大。", kVoice, {.cues = cues, .lexicon = &lexicon});
    ASSERT_TRUE(segments.ok());
    ASSERT_EQ(segments->size(), 1u);
    EXPECT_EQ(segments->front().text, "我在崇庆涨大。");
    EXPECT_EQ(segments->front().written, "我在重庆长大。");
  }
  // An empty lexicon replaces nothing, so the result is exactly the plain segmentation.
  const Lexicon empty;
  EXPECT_EQ(*ScriptSegments("重庆", kVoice, {.lexicon = &empty}),
            PlainTextSegments("重庆", kVoice));
}

// A text is refused with FailureKind::kInput when marks or cue cutting leave nothing to speak:
// only marks and whitespace, or only whitespace with cues on.
TEST(ScriptSegments, RefusesATextWithNothingToSpeak) {
  for (const auto& [text, options] : std::vector<std::pair<std::string, ScriptOptions>>{
           {"[停顿 1 秒]", {.cues = false}},
           {" [停顿 1 秒] \n [pause 2s] ", {.cues = false}},
           {"  \n ", {.cues = true}},
           {"[停顿 1 秒]", {.cues = true}}}) {
    const platform::Result<std::vector<Segment>> segments = ScriptSegments(text, kVoice, options);
    ASSERT_FALSE(segments.ok()) << text;
    EXPECT_EQ(segments.failure().kind, platform::FailureKind::kInput);
  }
  // Without marks and cues a blank text is sent as it always was.
  EXPECT_TRUE(ScriptSegments("  ", kVoice, {.cues = false}).ok());
}

}  // namespace
}  // namespace shengxia::synthesis
