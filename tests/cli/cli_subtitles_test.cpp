// shengxia-cli --subtitles and pause marks: the subtitle file beside the
// audio, timed by the audio received, for one text and for a batch.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_run_fixture.h"

namespace shengxia::cli {
namespace {

using testing::FileText;
using testing::Ran;

// Every answer carries half a second of silence after its text, so that
// the cues' times are worth reading.
class CliSubtitlesTest : public testing::CliRunTest {
 protected:
  CliSubtitlesTest() : CliRunTest({.silence_bytes = 16000}) {}

  // The texts the service was asked for, in the order asked.
  std::vector<std::string> AskedTexts() {
    std::vector<std::string> texts;
    for (const std::string& target : Targets()) {
      const std::size_t start = target.find("text=") + 5;
      texts.push_back(target.substr(start, target.find('&', start) - start));
    }
    return texts;
  }
};

TEST_F(CliSubtitlesTest, ATextGetsItsSubtitlesBesideTheAudio) {
  const Ran ran =
      Run({"--subtitles", "SRT", "-o", "out.wav", "甲。[停顿 1 秒]乙乙。", "-j", "1"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(Written(), (std::vector<std::string>{"out.srt", "out.wav"}));
  // Each answer is 1 + the text's bytes + 16000 bytes, padded to whole
  // samples: "甲。" 8004 samples (0.50025 s), "乙乙。" 8005 (0.5003125 s),
  // with the pause's 16000 samples between them.
  EXPECT_EQ(FileText(folder() / "out.srt"),
            "1\n00:00:00,000 --> 00:00:00,500\n甲\n\n"
            "2\n00:00:01,500 --> 00:00:02,001\n乙乙\n\n");
  // The mark is never sent: one request per cue.
  EXPECT_EQ(AskedTexts(), (std::vector<std::string>{"%E7%94%B2%E3%80%82",
                                                    "%E4%B9%99%E4%B9%99%E3%80%82"}));
}

TEST_F(CliSubtitlesTest, EveryLineOfABatchGetsItsOwn) {
  std::ofstream(folder() / "lines.txt") << "第一句。第二句。\n坏的一行\n第三行\n";
  const Ran ran = Run({"--batch", "lines.txt", "--subtitles", "lrc", "-o", "out", "-q"});
  EXPECT_EQ(ran.status, 1) << "one line failed: " << ran.err;
  EXPECT_EQ(Written(), (std::vector<std::string>{"lines.txt", "out/1.lrc", "out/1.wav",
                                                 "out/3.lrc", "out/3.wav"}));
  const std::string first = FileText(folder() / "out" / "1.lrc");
  EXPECT_TRUE(first.starts_with("[00:00.00]第一句\n[00:00.50]第二句\n[00:01.00]\n")) << first;
}

TEST_F(CliSubtitlesTest, WhatCannotWorkIsAUsageError) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string said;
  } const cases[] = {
      {"standard output", {"--subtitles", "srt", "-o", "-", "你好"},
       "--subtitles 不能与 -o - 一起使用"},
      {"an unknown format", {"--subtitles", "ass", "-o", "out.wav", "你好"},
       "--subtitles 只能是 srt、vtt 或 lrc，而不是 \"ass\""},
      {"a device", {"--subtitles", "srt", "-o", "/dev/null", "你好"},
       "/dev/null 不是普通文件，无法在它旁边写出字幕"},
      {"nothing but pauses", {"-o", "out.wav", "[停顿 1 秒] [pause 2s]"}, "没有要朗读的文字"},
  };
  for (const Case& c : cases) {
    const Ran ran = Run(c.arguments);
    EXPECT_EQ(ran.status, 2) << c.name << ": " << ran.err;
    EXPECT_NE(ran.err.find(c.said), std::string::npos) << c.name << ": " << ran.err;
    EXPECT_EQ(Written(), std::vector<std::string>{}) << c.name;
  }
  EXPECT_TRUE(Targets().empty()) << "nothing is sent";
}

}  // namespace
}  // namespace shengxia::cli
