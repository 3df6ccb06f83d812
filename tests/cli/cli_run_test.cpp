// shengxia-cli run as a process against a loopback service, as a script
// would run it.

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cli_run_fixture.h"
#include "test_support/child_process.h"
#include "test_support/silent_listener.h"

namespace shengxia::cli {
namespace {

using namespace std::chrono_literals;

using testing::Ran;
using testing::TextCarriedBy;
using testing::TextOfAudioFile;

using CliTest = testing::CliRunTest;

// The expected target pins the defaults that apply when no option sets them: wav at 16000, voice
// Xiaoyun, volume 50, both rates 0. Parameters come in a fixed order after the credentials, and
// the space in the text goes as "+".
TEST_F(CliTest, AShortTextIsTheUsualRequestAndItsAudioTheFile) {
  const Ran ran = Run({"-o", "hello.wav", "你好 world"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  // Standard output holds just the written file's name and a newline, which is what a script reads
  // back.
  EXPECT_EQ(ran.out, "hello.wav\n");
  EXPECT_EQ(TextOfAudioFile(folder_.path() / "hello.wav", "wav"), "你好 world");
  ASSERT_EQ(Targets().size(), 1u);
  EXPECT_EQ(Targets()[0],
            "/stream/v1/tts?appkey=key&token=tok&text=%E4%BD%A0%E5%A5%BD+world&format=wav"
            "&sample_rate=16000&voice=Xiaoyun&volume=50&speech_rate=0&pitch_rate=0");
}

TEST_F(CliTest, TextArgumentFileAndStandardInputGiveTheSameRequest) {
  std::ofstream(folder_.path() / "text.txt") << "同一段话\n";
  const Ran argument = Run({"-o", "a.wav", "同一段话"});
  const Ran file = Run({"-o", "b.wav", "-i", "text.txt"});
  // Piped text ends in "\r\n" and the file's text in "\n"; all four targets must match, so the
  // line end is dropped whatever form it takes.
  const Ran piped = Run({"-o", "c.wav"}, "同一段话\r\n");
  const Ran dash = Run({"-o", "d.wav", "-i", "-"}, "同一段话\n");
  for (const Ran& ran : {argument, file, piped, dash}) EXPECT_EQ(ran.status, 0) << ran.err;
  const std::vector<std::string> targets = Targets();
  // Targets() accumulates over every run of the test, so four runs give four entries in run order.
  ASSERT_EQ(targets.size(), 4u);
  EXPECT_EQ(targets[1], targets[0]);
  EXPECT_EQ(targets[2], targets[0]);
  EXPECT_EQ(targets[3], targets[0]);
}

TEST_F(CliTest, AudioGoesToStandardOutputAloneWithDash) {
  const Ran ran = Run({"-o", "-", "-v", "SIQI", "声音"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(TextCarriedBy(ran.out, "wav"), "声音");
  // Written() leaves out stdin, stdout and stderr, so an empty list means the audio went nowhere
  // but standard output.
  EXPECT_TRUE(Written().empty());
  ASSERT_EQ(Targets().size(), 1u);
  // The voice given as "SIQI" is sent in the list's own spelling, not as typed.
  EXPECT_NE(Targets()[0].find("&voice=Siqi&"), std::string::npos) << "the catalogue's spelling";
}

TEST_F(CliTest, ListsTheVoicesAndSuggestsCloseOnesForAnUnknownVoice) {
  // The list needs no service, so it runs without the gateway and credentials.
  const Ran list = Run({"--list-voices"}, "", false);
  EXPECT_EQ(list.status, 0);
  std::istringstream lines(list.out);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    // Four tabs per line means five fields on every line.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 4) << line;
  }
  EXPECT_EQ(count, 45);

  const Ran unknown = Run({"-v", "Siqii", "文本"});
  // Status 2 marks a usage error, and it comes before any request is sent.
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("Siqi"), std::string::npos) << unknown.err;
  EXPECT_TRUE(Targets().empty());
  // A voice can also be named by its Chinese name.
  const Ran by_name = Run({"-v", "小云", "-o", "x.wav", "文本"});
  EXPECT_EQ(by_name.status, 0) << by_name.err;
}

TEST_F(CliTest, ARefusedConnectionNamesTheHostAndPort) {
  // A port nobody listens on, so the connection is refused rather than timing out.
  const int port = shengxia::testing::UnusedLoopbackPort();
  const Ran ran = Run({"--gateway", "http://127.0.0.1:" + std::to_string(port), "-o", "x.wav",
                      "文本"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_NE(ran.err.find("无法连接到语音服务 127.0.0.1:" + std::to_string(port) + "（连接被拒绝）"),
            std::string::npos)
      << ran.err;
  EXPECT_TRUE(Written().empty()) << "nothing under the final name";
}

TEST_F(CliTest, ALongTextIsSplitAndJoined) {
  std::string text;
  // 40 sentences of 18 characters make 720 characters.
  for (int i = 0; i < 40; ++i) text += "这是一个相当长的句子，用来测试分段。";  // 18 each
  std::size_t requests = 0;
  // Targets() keeps growing across the three formats, so each run's count is taken as the
  // difference from the previous total.
  for (const std::string format : {"pcm", "wav", "mp3"}) {
    const std::string name = "long." + format;
    const Ran ran = Run({"-o", name, text});
    EXPECT_EQ(ran.status, 0) << format << ": " << ran.err;
    // 720 characters in pieces of at most 300 need three requests, since two could carry only 600.
    EXPECT_EQ(Targets().size() - requests, 3u) << "720 characters in pieces of at most 300";
    requests = Targets().size();
    EXPECT_EQ(TextOfAudioFile(folder_.path() / name, format), text)
        << format << ": pieces joined in text order into one file";
  }
}

TEST_F(CliTest, ABatchWritesOneFilePerLineAndGoesOnAfterAFailure) {
  std::ofstream(folder_.path() / "lines.txt") << "第一行\n第二行\n\n坏的第四行\n第五行\n第六行\n";
  // Output files are named by line number. The blank third line writes nothing and leaves a gap
  // instead of shifting later names. The fourth line fails, yet the fifth and sixth are still
  // written, and the one failure makes the status 1.
  const Ran ran = Run({"--batch", "lines.txt", "-j", "3", "-o", "out", "-f", "mp3"});
  EXPECT_EQ(ran.status, 1) << ran.err;
  // lines.txt is listed because Written() only skips the program's own three files.
  EXPECT_EQ(Written(), (std::vector<std::string>{"lines.txt", "out/1.mp3", "out/2.mp3",
                                                 "out/5.mp3", "out/6.mp3"}));
  EXPECT_EQ(TextOfAudioFile(folder_.path() / "out" / "5.mp3", "mp3"), "第五行");
  EXPECT_NE(ran.err.find("第 4 行："), std::string::npos) << ran.err;
  EXPECT_NE(ran.out.find("out/6.mp3"), std::string::npos) << ran.out;
}

TEST_F(CliTest, EveryCharacterArrivesAsUtf8) {
  const Ran ran = Run({"-o", "e.wav", "表情 😀 𠀀"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(TextOfAudioFile(folder_.path() / "e.wav", "wav"), "表情 😀 𠀀");
  ASSERT_EQ(Targets().size(), 1u);
  // The search looks for one percent-encoded byte sequence from the text in the query, so the text
  // is checked on the way to the service and not only in the audio file.
  EXPECT_NE(Targets()[0].find("%F0%9F%98%80"), std::string::npos) << Targets()[0];
}

TEST_F(CliTest, CredentialsAndAddressComeFromOptionsElseTheEnvironment) {
  const std::string environment = "SHENGXIA_APPKEY=env-key SHENGXIA_TOKEN=env-token "
                                  "SHENGXIA_GATEWAY=" + service_.Address();
  // with_service is false here, so the gateway and credentials come only from the environment
  // words.
  const Ran from_environment = Run({"-o", "a.wav", "文本"}, "", false, environment);
  EXPECT_EQ(from_environment.status, 0) << from_environment.err;
  const Ran overridden =
      Run({"--appkey", "option-key", "-o", "b.wav", "文本"}, "", false, environment);
  EXPECT_EQ(overridden.status, 0) << overridden.err;
  const std::vector<std::string> targets = Targets();
  ASSERT_EQ(targets.size(), 2u);
  // Offset 14 is the length of "/stream/v1/tts", so the query must open directly with appkey and
  // then token.
  EXPECT_EQ(targets[0].find("?appkey=env-key&token=env-token&"), 14u) << targets[0];
  // The option replaces only the appkey; the token still comes from the environment.
  EXPECT_EQ(targets[1].find("?appkey=option-key&token=env-token&"), 14u) << targets[1];

  if (std::filesystem::exists(std::filesystem::path(SHENGXIA_CLI_PROGRAM).parent_path() /
                              "info.json")) {
    GTEST_SKIP() << "an info.json beside the program may hold credentials";
  }
  // Run's env -u clears all three SHENGXIA_ variables, so no source is left and the error names
  // the missing variable.
  const Ran missing = Run({"--gateway", service_.Address(), "文本"}, "", false);
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("SHENGXIA_APPKEY"), std::string::npos) << missing.err;
}

TEST_F(CliTest, CtrlCStopsARunAndLeavesNoTemporaryFile) {
  // The child runs without the fixture's shell and folder, so the output path is absolute.
  shengxia::testing::ChildProcess cli({SHENGXIA_CLI_PROGRAM, "--gateway", service_.Address(),
                                       "--appkey", "k", "--token", "t", "-o",
                                       (folder_.path() / "slow.wav").string(), "慢慢说"});
  ASSERT_TRUE(cli.started());
  // The request is under way once the service has seen it.
  for (int i = 0; i < 200 && Targets().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(Targets().size(), 1u);
  const std::optional<int> status = cli.StopWith(SIGINT, 2s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status));
  // 130 is 128 plus SIGINT's number, 2.
  EXPECT_EQ(WEXITSTATUS(*status), 130);
  EXPECT_TRUE(Written().empty());
}

}  // namespace
}  // namespace shengxia::cli
