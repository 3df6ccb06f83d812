// What shengxia-cli refuses to send, and how long it waits for an answer.

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/text_input.h"
#include "cli_run_fixture.h"

namespace shengxia::cli {
namespace {

using namespace std::string_literals;
using testing::Ran;
using CliInputTest = testing::CliRunTest;

// NulCharacterPosition returns the 1-based position of the first NUL in characters, not bytes, or
// nullopt when there is none, also for empty text. In "你好\0世界" the NUL is byte 7 but character 3.
TEST(NulCharacterPosition, CountsCharactersNotBytes) {
  struct Case {
    std::string text;
    std::optional<std::size_t> position;
  } const cases[] = {
      {"no zero here", std::nullopt},
      {"", std::nullopt},
      {"\0"s, 1},
      {"ab\0"s, 3},
      {"你好\0世界"s, 3},  // three bytes each
      {"😀é\0\0"s, 3},  // four and two bytes; the first counts
      {"𠀀a\nb\0"s, 5},  // a line break is a character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NulCharacterPosition(c.text), c.position) << ::testing::PrintToString(c.text);
  }
}

TEST_F(CliInputTest, ANulCharacterIsAUsageErrorThatNamesWhereItIs) {
  std::ofstream(folder() / "nul.txt", std::ios::binary) << "你好\0世界\n"s;
  std::ofstream(folder() / "lines.txt", std::ios::binary)
      << "第一行\n\n第三😀\0行\n第四行\n"s;
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
    std::string sentence;
  } const cases[] = {
      {{"-i", "nul.txt", "-o", "a.wav"}, "", "nul.txt 的第 3 个字符是空字符（NUL）"},
      {{"-o", "a.wav"}, "😀a\0"s, "标准输入的第 3 个字符是空字符（NUL）"},
      {{"-i", "-", "-o", "a.wav"}, "\0"s, "标准输入的第 1 个字符是空字符（NUL）"},
      {{"--batch", "lines.txt", "-o", "out"}, "", "lines.txt 第 3 行的第 4 个字符是空字符（NUL）"},
      {{"--batch", "-", "-o", "out"}, "好\n\0\n"s, "标准输入第 2 行的第 1 个字符"},
  };
  for (const Case& c : cases) {
    const Ran ran = Run(c.arguments, c.input);
    EXPECT_EQ(ran.status, 2) << c.sentence << ": " << ran.err;
    EXPECT_NE(ran.err.find(c.sentence), std::string::npos) << ran.err;
  }
  EXPECT_TRUE(Targets().empty()) << "no request, not even for the batch's good lines";
  // Only the two input files remain, so no run wrote any output.
  EXPECT_EQ(Written(), (std::vector<std::string>{"lines.txt", "nul.txt"}));
}

TEST_F(CliInputTest, TimeoutLimitsEachRequest) {
  // The service takes three seconds for a text holding "慢".
  const Ran ran = Run({"--timeout", "1", "-o", "slow.wav", "慢"});
  EXPECT_EQ(ran.status, 1) << ran.err;
  EXPECT_NE(ran.err.find("在 1 秒内"), std::string::npos) << "the limit is named: " << ran.err;
  EXPECT_TRUE(Written().empty());

  // The same text succeeds with 30 s, which shows the first failure came from the limit and not
  // from the text.
  const Ran patient = Run({"--timeout", "30", "-o", "slow.wav", "慢"});
  EXPECT_EQ(patient.status, 0) << patient.err;
  EXPECT_EQ(testing::TextOfAudioFile(folder() / "slow.wav", "wav"), "慢");
}

}  // namespace
}  // namespace shengxia::cli
