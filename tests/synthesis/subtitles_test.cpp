// Cue texts and the three subtitle formats, each read back by a reader
// written here from the format's definition.

#include "synthesis/subtitles.h"

#include <cmath>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace shengxia::synthesis {
namespace {

TEST(ShownCueText, DropsTheQuietEndAndTheWhiteSpace) {
  struct Case {
    const char* written;
    const char* shown;
  } const cases[] = {
      {"今天天气很好。", "今天天气很好"},
      {"一二三四五，", "一二三四五"},
      {"甲、", "甲"},
      {"第一；", "第一"},
      {"如下：", "如下"},
      {"It is fine.", "It is fine"},
      {"one, two;", "one, two"},
      {"Note:", "Note"},
      {"走吧！", "走吧！"},
      {"真的吗？", "真的吗？"},
      {"然后……", "然后……"},
      {"他说：“走吧。”", "他说：“走吧。”"},
      {"  前后有空格。 \n", "前后有空格"},
      {"3.14", "3.14"},
      {"。", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ShownCueText(c.written), c.shown) << c.written;
}

TEST(SubtitleFormats, AreNamedByTheirExtensions) {
  EXPECT_EQ(SubtitleFormatNamed("srt"), SubtitleFormat::kSrt);
  EXPECT_EQ(SubtitleFormatNamed("VTT"), SubtitleFormat::kVtt);
  EXPECT_EQ(SubtitleFormatNamed("lrc"), SubtitleFormat::kLrc);
  EXPECT_EQ(SubtitleFormatNamed("ass"), std::nullopt);
  EXPECT_EQ(SubtitleFormatNamed(""), std::nullopt);
  EXPECT_EQ(SubtitleFormatName(SubtitleFormat::kVtt), "vtt");
}

// The cues of the files below: the first at the very start, one past an
// hour, times that round to the millisecond, and a text with the marks
// WebVTT must escape.
const std::vector<Cue> kCues = {
    {.start = 0, .end = 1.2344, .text = "第一句"},
    {.start = 1.2346, .end = 61.5, .text = "Tom & Jerry <3>"},
    {.start = 3725.0004, .end = 3726.9996, .text = "一小时以后！"},
};
constexpr double kAudioSeconds = 3727.25;

struct ReadCue {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::string text;
  friend bool operator==(const ReadCue&, const ReadCue&) = default;
};

std::ostream& operator<<(std::ostream& out, const ReadCue& cue) {
  return out << cue.start_ms << "-" << cue.end_ms << " " << cue.text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::int64_t Milliseconds(const std::smatch& match, int first) {
  return ((std::stoll(match[first]) * 60 + std::stoll(match[first + 1])) * 60 +
          std::stoll(match[first + 2])) * 1000 + std::stoll(match[first + 3]);
}

// SubRip: blocks apart by blank lines; each a counter from 1, a timing
// line "HH:MM:SS,mmm --> HH:MM:SS,mmm" and one or more lines of text.
std::optional<std::vector<ReadCue>> ReadSrt(const std::string& file) {
  static const std::regex timing(R"((\d\d):(\d\d):(\d\d),(\d\d\d) --> (\d\d):(\d\d):(\d\d),(\d\d\d))");
  std::vector<ReadCue> cues;
  const std::vector<std::string> lines = Lines(file);
  for (std::size_t at = 0; at < lines.size();) {
    if (lines[at] != std::to_string(cues.size() + 1) || at + 2 >= lines.size()) return std::nullopt;
    std::smatch match;
    if (!std::regex_match(lines[at + 1], match, timing)) return std::nullopt;
    ReadCue cue{Milliseconds(match, 1), Milliseconds(match, 5), lines[at + 2]};
    at += 3;
    for (; at < lines.size() && !lines[at].empty(); ++at) cue.text += "\n" + lines[at];
    if (at == lines.size()) return std::nullopt;  // every block ends with a blank line
    ++at;
    cues.push_back(cue);
  }
  return cues;
}

std::string Unescaped(std::string text) {
  for (const auto& [entity, character] :
       std::vector<std::pair<std::string, std::string>>{{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
    for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
      text.replace(at, entity.size(), character);
    }
  }
  return text;
}

// WebVTT: "WEBVTT" alone on the first line, a blank line, then cues apart
// by blank lines: "HH:MM:SS.mmm --> HH:MM:SS.mmm" and the text, in which
// "&" and "<" only stand for themselves escaped.
std::optional<std::vector<ReadCue>> ReadVtt(const std::string& file) {
  static const std::regex timing(R"((\d\d):(\d\d):(\d\d)\.(\d\d\d) --> (\d\d):(\d\d):(\d\d)\.(\d\d\d))");
  const std::vector<std::string> lines = Lines(file);
  if (lines.size() < 2 || lines[0] != "WEBVTT" || !lines[1].empty()) return std::nullopt;
  std::vector<ReadCue> cues;
  for (std::size_t at = 2; at < lines.size();) {
    std::smatch match;
    if (!std::regex_match(lines[at], match, timing) || at + 1 >= lines.size()) return std::nullopt;
    ReadCue cue{Milliseconds(match, 1), Milliseconds(match, 5), ""};
    std::string payload;
    for (++at; at < lines.size() && !lines[at].empty(); ++at) {
      if (lines[at].find("-->") != std::string::npos) return std::nullopt;
      if (!payload.empty()) payload += "\n";
      payload += lines[at];
    }
    if (std::regex_search(payload, std::regex(R"(&(?!amp;|lt;|gt;)|<)"))) return std::nullopt;
    cue.text = Unescaped(payload);
    cues.push_back(cue);
    if (at < lines.size()) ++at;
  }
  return cues;
}

// LRC: "[mm:ss.xx]text" a line, minutes counting on past 59; a time with
// no text marks the end. Read as cues ending where the next line starts.
std::optional<std::vector<ReadCue>> ReadLrc(const std::string& file) {
  static const std::regex line_form(R"(\[(\d{2,}):(\d\d)\.(\d\d)\](.*))");
  std::vector<std::pair<std::int64_t, std::string>> lines;
  for (const std::string& line : Lines(file)) {
    std::smatch match;
    if (!std::regex_match(line, match, line_form)) return std::nullopt;
    lines.emplace_back((std::stoll(match[1]) * 60 + std::stoll(match[2])) * 1000 +
                           std::stoll(match[3]) * 10,
                       match[4]);
  }
  if (lines.empty() || !lines.back().second.empty()) return std::nullopt;
  std::vector<ReadCue> cues;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    cues.push_back({lines[i].first, lines[i + 1].first, lines[i].second});
  }
  return cues;
}

TEST(SubtitleFiles, ReadBackAsTheCuesTheyWereWrittenFrom) {
  const std::vector<ReadCue> to_the_millisecond = {
      {0, 1234, "第一句"}, {1235, 61500, "Tom & Jerry <3>"}, {3725000, 3727000, "一小时以后！"}};

  const std::string srt = SubtitleFileText(kCues, SubtitleFormat::kSrt, kAudioSeconds);
  EXPECT_EQ(ReadSrt(srt), to_the_millisecond) << srt;
  EXPECT_FALSE(srt.starts_with("\xEF\xBB\xBF")) << "no byte-order mark";

  const std::string vtt = SubtitleFileText(kCues, SubtitleFormat::kVtt, kAudioSeconds);
  EXPECT_EQ(ReadVtt(vtt), to_the_millisecond) << vtt;

  // LRC lines start each cue, to the hundredth; the last one ends the audio.
  const std::string lrc = SubtitleFileText(kCues, SubtitleFormat::kLrc, kAudioSeconds);
  EXPECT_EQ(ReadLrc(lrc), (std::vector<ReadCue>{{0, 1230, "第一句"},
                                                {1230, 3725000, "Tom & Jerry <3>"},
                                                {3725000, 3727250, "一小时以后！"}}))
      << lrc;
  EXPECT_NE(lrc.find("[62:05.00]"), std::string::npos) << "minutes go on past 59";
}

TEST(SubtitleFiles, WithoutCuesHoldOnlyWhatTheFormatNeeds) {
  EXPECT_EQ(SubtitleFileText({}, SubtitleFormat::kSrt, 0), "");
  EXPECT_EQ(SubtitleFileText({}, SubtitleFormat::kVtt, 0), "WEBVTT\n");
  EXPECT_EQ(SubtitleFileText({}, SubtitleFormat::kLrc, 1.5), "[00:01.50]\n");
}

}  // namespace
}  // namespace shengxia::synthesis
