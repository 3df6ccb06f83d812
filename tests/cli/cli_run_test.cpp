// shengxia-cli run as a process against a loopback service, as a script
// would run it.

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/files/whole_file.h"
#include "test_support/child_process.h"
#include "test_support/loopback_server.h"
#include "test_support/scoped_temp_dir.h"
#include "test_support/silent_listener.h"

namespace shengxia::cli {
namespace {

using namespace std::chrono_literals;

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

std::string Quoted(const std::string& argument) {
  std::string quoted = "'";
  for (const char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string FileText(const std::filesystem::path& path) {
  const auto bytes = platform::ReadWholeFile(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
}

// A service whose "audio" is the text it was asked for; it records the
// request targets. Voice "Broken" answers an error for texts holding "坏".
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.server().Get("/stream/v1/tts", [this](const httplib::Request& request,
                                                  httplib::Response& response) {
      {
        const std::lock_guard lock(mutex_);
        targets_.push_back(request.target);
      }
      const std::string text = request.get_param_value("text");
      if (text.find("坏") != std::string::npos) {
        response.status = 400;
        response.set_content(R"({"status":40000002,"message":"这一行不行"})",
                             "application/json; charset=utf-8");
        return;
      }
      if (text.find("慢") != std::string::npos) std::this_thread::sleep_for(3s);
      response.set_content(text, "audio/mpeg");
    });
    ASSERT_TRUE(server_.Start());
  }

  // Runs the program in the test's folder with `arguments`, `input` on its
  // standard input, and the service's address and credentials.
  // `environment` holds NAME=VALUE words set for the run; the program's
  // own variables are otherwise unset.
  Ran Run(const std::vector<std::string>& arguments, const std::string& input = "",
          bool with_service = true, const std::string& environment = "") {
    std::ofstream(folder_.path() / "stdin", std::ios::binary) << input;
    std::string command = "cd " + Quoted(folder_.path().string()) +
                          " && env -u SHENGXIA_APPKEY -u SHENGXIA_TOKEN -u SHENGXIA_GATEWAY " +
                          environment + " " + Quoted(SHENGXIA_CLI_PROGRAM);
    if (with_service) {
      command += " --gateway " + Quoted(server_.Url("")) + " --appkey key --token tok";
    }
    for (const std::string& argument : arguments) command += " " + Quoted(argument);
    command += " < stdin > stdout 2> stderr";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, FileText(folder_.path() / "stdout"),
            FileText(folder_.path() / "stderr")};
  }

  std::vector<std::string> Targets() {
    const std::lock_guard lock(mutex_);
    return targets_;
  }

  // The files the runs left in the folder, the program's own three aside.
  std::vector<std::string> Written() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path())) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && name != "stdin" && name != "stdout" && name != "stderr") {
        names.push_back(std::filesystem::relative(entry.path(), folder_.path()).string());
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::ScopedTempDir folder_;
  testing::LoopbackServer server_;
  std::mutex mutex_;
  std::vector<std::string> targets_;
};

TEST_F(CliTest, AShortTextIsTheUsualRequestAndItsAudioTheFile) {
  const Ran ran = Run({"-o", "hello.wav", "你好 world"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "hello.wav\n");
  EXPECT_EQ(FileText(folder_.path() / "hello.wav"), "你好 world");
  ASSERT_EQ(Targets().size(), 1u);
  EXPECT_EQ(Targets()[0],
            "/stream/v1/tts?appkey=key&token=tok&text=%E4%BD%A0%E5%A5%BD+world&format=wav"
            "&sample_rate=16000&voice=Xiaoyun&volume=50&speech_rate=0&pitch_rate=0");
}

TEST_F(CliTest, TextArgumentFileAndStandardInputGiveTheSameRequest) {
  std::ofstream(folder_.path() / "text.txt") << "同一段话\n";
  const Ran argument = Run({"-o", "a.wav", "同一段话"});
  const Ran file = Run({"-o", "b.wav", "-i", "text.txt"});
  const Ran piped = Run({"-o", "c.wav"}, "同一段话\r\n");
  const Ran dash = Run({"-o", "d.wav", "-i", "-"}, "同一段话\n");
  for (const Ran& ran : {argument, file, piped, dash}) EXPECT_EQ(ran.status, 0) << ran.err;
  const std::vector<std::string> targets = Targets();
  ASSERT_EQ(targets.size(), 4u);
  EXPECT_EQ(targets[1], targets[0]);
  EXPECT_EQ(targets[2], targets[0]);
  EXPECT_EQ(targets[3], targets[0]);
}

TEST_F(CliTest, AudioGoesToStandardOutputAloneWithDash) {
  const Ran ran = Run({"-o", "-", "-v", "SIQI", "声音"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "声音");
  EXPECT_TRUE(Written().empty());
  ASSERT_EQ(Targets().size(), 1u);
  EXPECT_NE(Targets()[0].find("&voice=Siqi&"), std::string::npos) << "the catalogue's spelling";
}

TEST_F(CliTest, ListsTheVoicesAndSuggestsCloseOnesForAnUnknownVoice) {
  const Ran list = Run({"--list-voices"}, "", false);
  EXPECT_EQ(list.status, 0);
  std::istringstream lines(list.out);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 4) << line;
  }
  EXPECT_EQ(count, 45);

  const Ran unknown = Run({"-v", "Siqii", "文本"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("Siqi"), std::string::npos) << unknown.err;
  EXPECT_TRUE(Targets().empty());
  const Ran by_name = Run({"-v", "小云", "-o", "x.wav", "文本"});
  EXPECT_EQ(by_name.status, 0) << by_name.err;
}

TEST_F(CliTest, ARefusedConnectionNamesTheHostAndPort) {
  const int port = testing::UnusedLoopbackPort();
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
  for (int i = 0; i < 40; ++i) text += "这是一个相当长的句子，用来测试分段。";  // 18 each
  const Ran ran = Run({"-f", "pcm", "-o", "long.pcm", text});
  EXPECT_EQ(ran.status, 0) << ran.err;
  const std::vector<std::string> targets = Targets();
  EXPECT_EQ(targets.size(), 3u) << "720 characters in pieces of at most 300";
  EXPECT_EQ(FileText(folder_.path() / "long.pcm"), text) << "pieces joined in text order";
}

TEST_F(CliTest, ABatchWritesOneFilePerLineAndGoesOnAfterAFailure) {
  std::ofstream(folder_.path() / "lines.txt") << "第一行\n第二行\n\n坏的第四行\n第五行\n第六行\n";
  const Ran ran = Run({"--batch", "lines.txt", "-j", "3", "-o", "out", "-f", "mp3"});
  EXPECT_EQ(ran.status, 1) << ran.err;
  EXPECT_EQ(Written(), (std::vector<std::string>{"lines.txt", "out/1.mp3", "out/2.mp3",
                                                 "out/5.mp3", "out/6.mp3"}));
  EXPECT_EQ(FileText(folder_.path() / "out" / "5.mp3"), "第五行");
  EXPECT_NE(ran.err.find("第 4 行："), std::string::npos) << ran.err;
  EXPECT_NE(ran.out.find("out/6.mp3"), std::string::npos) << ran.out;
}

TEST_F(CliTest, EveryCharacterArrivesAsUtf8) {
  const Ran ran = Run({"-o", "e.wav", "表情 😀 𠀀"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(FileText(folder_.path() / "e.wav"), "表情 😀 𠀀");
  ASSERT_EQ(Targets().size(), 1u);
  EXPECT_NE(Targets()[0].find("%F0%9F%98%80"), std::string::npos) << Targets()[0];
}

TEST_F(CliTest, CredentialsAndAddressComeFromOptionsElseTheEnvironment) {
  const std::string environment = "SHENGXIA_APPKEY=env-key SHENGXIA_TOKEN=env-token "
                                  "SHENGXIA_GATEWAY=" + server_.Url("");
  const Ran from_environment = Run({"-o", "a.wav", "文本"}, "", false, environment);
  EXPECT_EQ(from_environment.status, 0) << from_environment.err;
  const Ran overridden =
      Run({"--appkey", "option-key", "-o", "b.wav", "文本"}, "", false, environment);
  EXPECT_EQ(overridden.status, 0) << overridden.err;
  const std::vector<std::string> targets = Targets();
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].find("?appkey=env-key&token=env-token&"), 14u) << targets[0];
  EXPECT_EQ(targets[1].find("?appkey=option-key&token=env-token&"), 14u) << targets[1];

  if (std::filesystem::exists(std::filesystem::path(SHENGXIA_CLI_PROGRAM).parent_path() /
                              "info.json")) {
    GTEST_SKIP() << "an info.json beside the program may hold credentials";
  }
  const Ran missing = Run({"--gateway", server_.Url(""), "文本"}, "", false);
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("SHENGXIA_APPKEY"), std::string::npos) << missing.err;
}

TEST_F(CliTest, CtrlCStopsARunAndLeavesNoTemporaryFile) {
  testing::ChildProcess cli({SHENGXIA_CLI_PROGRAM, "--gateway", server_.Url(""), "--appkey", "k",
                             "--token", "t", "-o", (folder_.path() / "slow.wav").string(),
                             "慢慢说"});
  ASSERT_TRUE(cli.started());
  // The request is under way once the service has seen it.
  for (int i = 0; i < 200 && Targets().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(Targets().size(), 1u);
  const std::optional<int> status = cli.StopWith(SIGINT, 2s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 130);
  EXPECT_TRUE(Written().empty());
}

}  // namespace
}  // namespace shengxia::cli
