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
#include "test_support/sample_request.h"
#include "test_support/failure_text.h"
#include "test_support/proxy_variables.h"
#include "test_support/scoped_temp_dir.h"
#include "test_support/silent_listener.h"

namespace shengxia::synthesis {
namespace {

using shengxia::testing::Why;

using namespace std::chrono_literals;

// The gateways the program started: their command line asks them to end
// after its idle limit (other tests run gateways with other limits).
std::vector<pid_t> StartedGateways() {
  // Each all-digit entry under /proc is a process, and its cmdline file holds that process's
  // arguments.
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Entries such as "self" or "sys" are not processes and are skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream file(entry.path() / "cmdline", std::ios::binary);
    const std::string command_line((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
    // In cmdline the arguments are separated by NUL bytes, so the flag and its value sit joined by
    // '\0'. Matching that pair, and not the program name alone, keeps out gateways that other
    // tests run with other idle limits.
    const std::string idle_limit = std::string("--exit-when-idle") + '\0' +
                                   std::to_string(kStartedGatewayIdleLimit.count());
    if (command_line.find("shengxia-gateway") != std::string::npos &&
        command_line.find(idle_limit) != std::string::npos) {
      // The name was checked to be all digits above, so stol can parse it.
      found.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  return found;
}

// Sends SIGTERM to every gateway found, then polls for up to 100 × 50 ms = 5 s until the default
// address stops answering. Without that wait, the next test's SetUp could still find it answering
// and skip.
void StopStartedGateways() {
  for (const pid_t gateway : StartedGateways()) ::kill(gateway, SIGTERM);
  for (int i = 0; i < 100 && DefaultGatewayAnswers(); ++i) std::this_thread::sleep_for(50ms);
}

SynthesisParameters Hello() { return testing::SampleRequest(); }

class LocalGatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // If something else already answers, a started gateway could not be told apart from it, and
    // EnsureLocalGateway would just reuse it.
    if (DefaultGatewayAnswers()) GTEST_SKIP() << "something already answers on the default address";
  }
  // Runs even when a test fails, so a started gateway never outlives its test.
  void TearDown() override { StopStartedGateways(); }
};

TEST_F(LocalGatewayTest, AGatewayIsStartedOnceAndThenReused) {
  const std::filesystem::path program = SHENGXIA_GATEWAY_PROGRAM;
  const auto started = std::chrono::steady_clock::now();
  // The first call must start the gateway and return before kGatewayStartLimit runs out. The
  // second call must find that gateway answering rather than start another.
  EXPECT_TRUE(EnsureLocalGateway(program).ok());
  EXPECT_LT(std::chrono::steady_clock::now() - started, kGatewayStartLimit);
  EXPECT_TRUE(DefaultGatewayAnswers());
  EXPECT_TRUE(EnsureLocalGateway(program).ok());
  EXPECT_EQ(StartedGateways().size(), 1u) << "the second call found it answering";

  // A request to the default address now gets audio from it.
  ServiceConnection connection;
  connection.start_local_gateway = true;
  connection.gateway_program = program;
  const AudioResult result = RequestSynthesis(Hello(), connection);
  ASSERT_TRUE(result.ok()) << Why(result);
  // A WAV file begins with the four bytes "RIFF", so this shows real audio came back through the
  // started gateway.
  EXPECT_EQ(std::string((*result)->begin(), (*result)->begin() + 4), "RIFF");
}

TEST_F(LocalGatewayTest, AGatewayThatCannotStartIsExplainedAfterTheRefusal) {
  const testing::ScopedTempDir folder;
  const std::filesystem::path not_executable = folder.path() / "shengxia-gateway";
  std::ofstream(not_executable) << "#!/bin/sh\n";
  std::filesystem::permissions(not_executable, std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_write);
  // This is the expected reason when the file exists but lacks execute permission.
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
    const AudioResult result = RequestSynthesis(Hello(), connection);
    ASSERT_FALSE(result.ok());
    // rfind(…, 0) == 0 is a prefix test: the connection refusal comes first, and the gateway's
    // reason follows it on a new line.
    EXPECT_EQ(result.failure().message.rfind("无法连接到语音服务 127.0.0.1:18080（连接被拒绝）", 0), 0u)
        << result.failure().message;
    EXPECT_NE(result.failure().message.find(c.reason), std::string::npos) << result.failure().message;
  }
}

// The local gateway runs on this machine and is checked and started
// directly, so the environment's proxies are not used for it; a proxy the
// settings name is.
TEST_F(LocalGatewayTest, TheLocalGatewayIsReachedDirectlyWhateverTheEnvironmentSays) {
  // The port has no listener, so any proxy pointed at it refuses connections. A result of 0 means
  // no such port was found.
  const int dead_port = shengxia::testing::UnusedLoopbackPort();
  ASSERT_NE(dead_port, 0);
  const std::string dead_proxy = "http://127.0.0.1:" + std::to_string(dead_port);
  const shengxia::testing::ProxyVariables environment(
      {{"http_proxy", dead_proxy}, {"https_proxy", dead_proxy}, {"all_proxy", dead_proxy}});

  ServiceConnection connection;
  connection.start_local_gateway = true;
  connection.gateway_program = SHENGXIA_GATEWAY_PROGRAM;
  // Success here, with every proxy variable naming the dead port, shows those variables were
  // ignored for the local gateway.
  const AudioResult result = RequestSynthesis(Hello(), connection);
  ASSERT_TRUE(result.ok()) << Why(result);

  // A proxy set in the connection itself is used, so the same request now fails at the proxy.
  connection.proxy = dead_proxy;
  const AudioResult named = RequestSynthesis(Hello(), connection);
  ASSERT_FALSE(named.ok());
  EXPECT_TRUE(named.failure().message.starts_with("无法连接到代理服务器 127.0.0.1:" +
                                                std::to_string(dead_port) + "（连接被拒绝）"))
      << named.failure().message;
}

// Waiting for a gateway that never answers costs seconds; a run pays that
// once, not once per request.
TEST_F(LocalGatewayTest, ARunTriesToStartTheGatewayOnce) {
  const testing::ScopedTempDir folder;
  const std::filesystem::path runs = folder.path() / "runs";
  const std::filesystem::path silent = folder.path() / "silent-gateway";
  // Each run of the script appends "started" to the runs file and exits without listening, so
  // every wait for it ends in failure.
  std::ofstream(silent) << "#!/bin/sh\necho started >> '" << runs.string() << "'\n";
  std::filesystem::permissions(silent, std::filesystem::perms::owner_all);

  ServiceConnection connection;
  connection.start_local_gateway = true;
  connection.gateway_program = silent;
  std::vector<std::string> messages;
  // All three requests share one connection. The runs file then shows the script ran only once,
  // and all three get the same message.
  for (int request = 0; request < 3; ++request) {
    const AudioResult result = RequestSynthesis(Hello(), connection);
    ASSERT_FALSE(result.ok());
    messages.push_back(result.failure().message);
  }
  EXPECT_NE(messages[0].find("没有在 127.0.0.1:18080 上应答"), std::string::npos) << messages[0];
  EXPECT_EQ(messages[1], messages[0]);
  EXPECT_EQ(messages[2], messages[0]);
  std::ifstream file(runs);
  const std::string started((std::istreambuf_iterator<char>(file)), {});
  EXPECT_EQ(started, "started\n") << "the program was started once";

  // A new run tries again.
  ServiceConnection next_run = connection;
  // A fresh GatewayStartAttempt stands for a new run. The copied connection keeps everything else,
  // and the failure message is the same as before.
  next_run.gateway_start = std::make_shared<GatewayStartAttempt>();
  EXPECT_EQ(RequestSynthesis(Hello(), next_run).failure().message, messages[0]);
}

// A run stopped while it waits for the gateway to come up (the window was
// closed) ends at once; its attempt is not taken for the gateway's
// failure, so the next request of the run tries again.
TEST_F(LocalGatewayTest, AStopEndsTheWaitForTheGateway) {
  const testing::ScopedTempDir folder;
  const std::filesystem::path runs = folder.path() / "runs";
  const std::filesystem::path silent = folder.path() / "silent-gateway";
  std::ofstream(silent) << "#!/bin/sh\necho started >> '" << runs.string() << "'\n";
  std::filesystem::permissions(silent, std::filesystem::perms::owner_all);

  GatewayStartAttempt attempt;
  const auto began = std::chrono::steady_clock::now();
  // The stop check turns true after 300 ms. Ensure must then return kCancelled well within 2 s,
  // instead of waiting out the full start limit.
  const platform::Outcome stopped = attempt.Ensure(
      silent, [&] { return std::chrono::steady_clock::now() - began > 300ms; });
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.failure().kind, platform::FailureKind::kCancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2s) << "the wait went on";

  // Because the cancelled attempt was not recorded as a failure, this call starts the script
  // again, waits it out, and reports kGatewayStart. That is why the runs file ends with two lines.
  const platform::Outcome again = attempt.Ensure(silent);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.failure().kind, platform::FailureKind::kGatewayStart);
  std::ifstream file(runs);
  const std::string started((std::istreambuf_iterator<char>(file)), {});
  EXPECT_EQ(started, "started\nstarted\n");
}

TEST_F(LocalGatewayTest, TheCommandLineStartsTheGatewayItWasBuiltWith) {
  const std::filesystem::path cli = SHENGXIA_CLI_PROGRAM;
  if (std::filesystem::exists(cli.parent_path() / "info.json")) {
    GTEST_SKIP() << "an info.json beside the program may name another address";
  }
  const testing::ScopedTempDir folder;
  // The shell command changes into the temporary folder and removes SHENGXIA_GATEWAY from the
  // environment, so the built-in default address applies. Standard error goes to a file.
  const std::string command = "cd '" + folder.path().string() +
                              "' && env -u SHENGXIA_GATEWAY '" + cli.string() +
                              "' --appkey a --token t -q -o out.wav 你好 > /dev/null 2> stderr";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, so the exit code is read through WIFEXITED and WEXITSTATUS.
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
  // With 32 lines at -j 16, there are up to sixteen requests at once, over at least two rounds.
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
  // With -q, any text on standard error means a line went wrong.
  EXPECT_EQ(said, "");
  for (int line = 1; line <= kLines; ++line) {
    // The names are zero-padded to two digits, from 01.wav to 32.wav.
    const std::string name = (line < 10 ? "0" : "") + std::to_string(line) + ".wav";
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "out" / name)) << name;
  }
}

}  // namespace
}  // namespace shengxia::synthesis
