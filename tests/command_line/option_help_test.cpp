#include "command_line/option_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_line/display_width.h"
#include "command_line/man_option_list.h"

namespace shengxia::command_line {
namespace {

const std::vector<OptionSpec>& Specs() {
  static const std::vector<OptionSpec> specs = {
      {'v', "voice", "VOICE", {"发音人；默认 Xiaoyun", "第二行"}},
      {0, "speech-rate", "N", {"-500..500"}},
      {0, "exit-when-idle", "SECONDS", {"空闲这么久后退出"}},
      {'q', "quiet", "", {"不显示进度"}},
      {0, "version", "", {}},
      {'x', "", "", {".starts with a dot", "'and a quote", "a \\ backslash"}},
  };
  return specs;
}

TEST(OptionList, LinesUpTheHelpInOneColumn) {
  EXPECT_EQ(OptionListText(Specs()),
            "  -v, --voice VOICE        发音人；默认 Xiaoyun\n"
            "                           第二行\n"
            "      --speech-rate N      -500..500\n"
            // Names that reach into the help column get a line of their own.
            "      --exit-when-idle SECONDS\n"
            "                           空闲这么久后退出\n"
            "  -q, --quiet              不显示进度\n"
            "      --version\n"
            "  -x                       .starts with a dot\n"
            "                           'and a quote\n"
            "                           a \\ backslash\n");
}

TEST(OptionList, SynopsisWrapsUnderTheFirstOptionCountingWideCharacters) {
  const std::vector<OptionSpec> specs(Specs().begin(), Specs().begin() + 4);
  // "用法：" takes six columns: the options start in column 11 on every line.
  EXPECT_EQ(SynopsisText("用法：prog", specs, 50),
            "用法：prog [--voice VOICE] [--speech-rate N]\n"
            "           [--exit-when-idle SECONDS] [--quiet]\n");
  // An item wider than the whole line still goes on a line of its own.
  EXPECT_EQ(SynopsisText("p", specs, 10),
            "p [--voice VOICE]\n  [--speech-rate N]\n  [--exit-when-idle SECONDS]\n  [--quiet]\n");
  EXPECT_EQ(SynopsisText("p", {}, 80), "p\n");
}

TEST(ManOptionList, TagsEachOptionAndKeepsItsLines) {
  EXPECT_EQ(ManOptionList(Specs()),
            ".TP\n"
            ".BI \\-v \", \" \\-\\-voice \" VOICE\"\n"
            "发音人；默认 Xiaoyun\n"
            ".br\n"
            "第二行\n"
            ".TP\n"
            ".BI \\-\\-speech\\-rate \" N\"\n"
            "\\-500..500\n"
            ".TP\n"
            ".BI \\-\\-exit\\-when\\-idle \" SECONDS\"\n"
            "空闲这么久后退出\n"
            ".TP\n"
            ".BR \\-q \", \" \\-\\-quiet\n"
            "不显示进度\n"
            ".TP\n"
            ".B \\-\\-version\n"
            ".TP\n"
            ".B \\-x\n"
            // A line troff would take for a request is guarded; a backslash
            // is printed, not interpreted.
            "\\&.starts with a dot\n"
            ".br\n"
            "\\&'and a quote\n"
            ".br\n"
            "a \\e backslash\n");
}

TEST(DisplayWidth, CountsWideCharactersTwice) {
  struct Case {
    const char* text;
    std::size_t width;
  } const cases[] = {
      {"", 0},
      {"--voice VOICE", 13},
      {"用法：", 6},
      {"（小云）；", 10},
      {"默认 Xiaoyun", 12},
      {"é", 1},
      {"\xFF", 1},  // not UTF-8: one replacement character
      {"\xF0\x9F\x98\x80", 2},  // an emoji
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
  }
}

}  // namespace
}  // namespace shengxia::command_line
