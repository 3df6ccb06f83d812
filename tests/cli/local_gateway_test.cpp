// The local gateway on demand, with the real gateway program on the
// built-in default address: started once when nothing answers there,
// reused afterwards, and explained when it cannot be started.

#include "synthesis/local_gateway.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "synthesis/synthesis_request.h"
#include "test_support/scoped_temp_dir.h"

namespace shengxia::synthesis {
namespace {

using namespace std::chrono_literals;

// The gateways the program started: their command line asks them to end
// after its idle limit (other tests run gateways with other limits).
std::vector<pid_t> StartedGateways() {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream file(entry.path() / "cmdline", std::ios::binary);
    const std::string command_line((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
    const std::string idle_limit = std::string("--exit-when-idle") + '\0' +
                                   std::to_string(kStartedGatewayIdleLimit.count());
    if (command_line.find("shengxia-gateway") != std::string::npos &&
        command_line.find(idle_limit) != std::string::npos) {
      found.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  return found;
}

void StopStartedGateways() {
  for (const pid_t gateway : StartedGateways()) ::kill(gateway, SIGTERM);
  for (int i = 0; i < 100 && DefaultGatewayAnswers(); ++i) std::this_thread::sleep_for(50ms);
}

SynthesisParameters Hello() {
  return {.appkey = "a",
          .token = "t",
          .text = "hi",
          .format = "wav",
          .sample_rate = "16000",
          .voice = "Xiaoyun",
          .volume = 50,
          .speech_rate = 0,
          .pitch_rate = 0};
}

class LocalGatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (DefaultGatewayAnswers()) GTEST_SKIP() << "something already answers on the default address";
  }
  void TearDown() override { StopStartedGateways(); }
};

TEST_F(LocalGatewayTest, AGatewayIsStartedOnceAndThenReused) {
  const std::filesystem::path program = SHENGXIA_GATEWAY_PROGRAM;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(EnsureLocalGateway(program), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, kGatewayStartLimit);
  EXPECT_TRUE(DefaultGatewayAnswers());
  EXPECT_EQ(EnsureLocalGateway(program), std::nullopt);
  EXPECT_EQ(StartedGateways().size(), 1u) << "the second call found it answering";

  // A request to the default address now gets audio from it.
  ServiceConnection connection;
  connection.start_local_gateway = true;
  connection.gateway_program = program;
  const SynthesisResult result = RequestSynthesis(Hello(), connection);
  ASSERT_NE(result.audio, nullptr) << result.failure.message;
  EXPECT_EQ(std::string(result.audio->begin(), result.audio->begin() + 4), "RIFF");
}

TEST_F(LocalGatewayTest, AGatewayThatCannotStartIsExplainedAfterTheRefusal) {
  const testing::ScopedTempDir folder;
  const std::filesystem::path not_executable = folder.path() / "shengxia-gateway";
  std::ofstream(not_executable) << "#!/bin/sh\n";
  std::filesystem::permissions(not_executable, std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_write);
  const std::string locked = "\n本机网关无法启动：网关程序 " + not_executable.string() +
                             " 存在，但无法运行（Permission denied，请检查它的执行权限）。";
  struct Case {
    std::optional<std::filesystem::path> program;
    std::string reason;
  } const cases[] = {
      {std::nullopt, "\n本机网关无法启动：找不到网关程序 shengxia-gateway"},
      {"/nonexistent/shengxia-gateway",
       "\n本机网关无法启动：找不到网关程序 /nonexistent/shengxia-gateway。"},
      {not_executable, locked},
  };
  for (const Case& c : cases) {
    ServiceConnection connection;
    connection.start_local_gateway = true;
    connection.gateway_program = c.program;
    const SynthesisResult result = RequestSynthesis(Hello(), connection);
    ASSERT_EQ(result.audio, nullptr);
    EXPECT_EQ(result.failure.message.rfind("无法连接到语音服务 127.0.0.1:18080（连接被拒绝）", 0), 0u)
        << result.failure.message;
    EXPECT_NE(result.failure.message.find(c.reason), std::string::npos) << result.failure.message;
  }
}

// Waiting for a gateway that never answers costs seconds; a run pays that
// once, not once per request.
TEST_F(LocalGatewayTest, ARunTriesToStartTheGatewayOnce) {
  const testing::ScopedTempDir folder;
  const std::filesystem::path runs = folder.path() / "runs";
  const std::filesystem::path silent = folder.path() / "silent-gateway";
  std::ofstream(silent) << "#!/bin/sh\necho started >> '" << runs.string() << "'\n";
  std::filesystem::permissions(silent, std::filesystem::perms::owner_all);

  ServiceConnection connection;
  connection.start_local_gateway = true;
  connection.gateway_program = silent;
  std::vector<std::string> messages;
  for (int request = 0; request < 3; ++request) {
    const SynthesisResult result = RequestSynthesis(Hello(), connection);
    ASSERT_EQ(result.audio, nullptr);
    messages.push_back(result.failure.message);
  }
  EXPECT_NE(messages[0].find("没有在 127.0.0.1:18080 上应答"), std::string::npos) << messages[0];
  EXPECT_EQ(messages[1], messages[0]);
  EXPECT_EQ(messages[2], messages[0]);
  std::ifstream file(runs);
  const std::string started((std::istreambuf_iterator<char>(file)), {});
  EXPECT_EQ(started, "started\n") << "the program was started once";

  // A new run tries again.
  ServiceConnection next_run = connection;
  next_run.gateway_start = std::make_shared<GatewayStartAttempt>();
  EXPECT_EQ(RequestSynthesis(Hello(), next_run).failure.message, messages[0]);
}

TEST_F(LocalGatewayTest, TheCommandLineStartsTheGatewayItWasBuiltWith) {
  const std::filesystem::path cli = SHENGXIA_CLI_PROGRAM;
  if (std::filesystem::exists(cli.parent_path() / "info.json")) {
    GTEST_SKIP() << "an info.json beside the program may name another address";
  }
  const testing::ScopedTempDir folder;
  const std::string command = "cd '" + folder.path().string() +
                              "' && env -u SHENGXIA_GATEWAY '" + cli.string() +
                              "' --appkey a --token t -q -o out.wav 你好 > /dev/null 2> stderr";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "out.wav"));
  EXPECT_EQ(StartedGateways().size(), 1u);
}

// Sixteen requests at once must all find room in the started gateway's
// queue (or wait their turn), not fail as busy.
TEST_F(LocalGatewayTest, ABatchAtSixteenJobsIsWrittenWhole) {
  const std::filesystem::path cli = SHENGXIA_CLI_PROGRAM;
  if (std::filesystem::exists(cli.parent_path() / "info.json")) {
    GTEST_SKIP() << "an info.json beside the program may name another address";
  }
  const testing::ScopedTempDir folder;
  constexpr int kLines = 32;
  {
    std::ofstream lines(folder.path() / "lines.txt");
    for (int line = 1; line <= kLines; ++line) lines << "第 " << line << " 行\n";
  }
  const std::string command = "cd '" + folder.path().string() +
                              "' && env -u SHENGXIA_GATEWAY '" + cli.string() +
                              "' --appkey a --token t -q -j 16 --batch lines.txt -o out"
                              " > stdout 2> stderr";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  std::ifstream errors(folder.path() / "stderr");
  const std::string said((std::istreambuf_iterator<char>(errors)), {});
  EXPECT_EQ(WEXITSTATUS(status), 0) << said;
  EXPECT_EQ(said, "");
  for (int line = 1; line <= kLines; ++line) {
    const std::string name = (line < 10 ? "0" : "") + std::to_string(line) + ".wav";
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "out" / name)) << name;
  }
}

}  // namespace
}  // namespace shengxia::synthesis
