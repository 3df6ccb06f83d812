// Stopping shengxia-cli (Ctrl-C, SIGTERM) while a batch writes its files.

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cli_run_fixture.h"
#include "test_support/child_process.h"

namespace shengxia::cli {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::TextOfAudioFile;

// Answers come after a short random delay, so that the batch's lines end
// at scattered moments and a stop signal meets files being created,
// written and renamed.
class CliInterruptTest : public testing::CliRunTest {
 protected:
  CliInterruptTest() : CliRunTest({.most_delay = 4ms}) {}

  bool RequestCame(const std::string& part) {
    const std::vector<std::string> targets = Targets();
    return std::any_of(targets.begin(), targets.end(), [&](const std::string& target) {
      return target.find(part) != std::string::npos;
    });
  }
};

TEST_F(CliInterruptTest, AStopSignalDuringABatchLeavesNoTemporaryFile) {
  constexpr int kLines = 1000;  // more than any run gets through before its signal
  {
    std::ofstream lines(folder() / "lines.txt");
    for (int i = 1; i <= kLines; ++i) lines << "第 " << i << " 行\n";
  }
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> moment_ms(0, 80);
  for (int run = 0; run < 32; ++run) {
    const bool terminate = run % 4 == 3;
    const int signal_number = terminate ? SIGTERM : SIGINT;
    const fs::path out = folder() / ("run" + std::to_string(run));
    // Each run's requests carry an appkey of their own: requests of the
    // run before may still come in after it ended.
    const std::string appkey = "run" + std::to_string(run);
    // The shell gives way to the program (exec), which gets the signal; the
    // written paths it prints go nowhere.
    shengxia::testing::ChildProcess cli(
        {"/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/null", SHENGXIA_CLI_PROGRAM, "--gateway",
         service_.Address(), "--appkey", appkey, "--token", "t", "--batch",
         (folder() / "lines.txt").string(), "-o", out.string(), "-j", "4", "-q"});
    ASSERT_TRUE(cli.started());
    // Signals are watched by the time requests go out.
    for (int i = 0; i < 5000 && !RequestCame("?appkey=" + appkey + "&"); ++i) {
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(RequestCame("?appkey=" + appkey + "&")) << "run " << run << ": no request came";
    std::this_thread::sleep_for(std::chrono::milliseconds(moment_ms(random)));

    const std::optional<int> status = cli.StopWith(signal_number, 10s);
    ASSERT_TRUE(status) << "run " << run << " did not end";
    ASSERT_TRUE(WIFEXITED(*status)) << "run " << run << " ended by signal " << WTERMSIG(*status)
                                    << ": " << cli.Output();
    EXPECT_EQ(WEXITSTATUS(*status), terminate ? 143 : 130) << "run " << run;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(out, error)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".shengxia-")) {
        ADD_FAILURE() << "run " << run << " left " << name;
        continue;
      }
      // Whatever is under a final name is complete: "0042.wav" holds line 42.
      const int line = std::stoi(entry.path().stem().string());
      EXPECT_EQ(TextOfAudioFile(entry.path(), "wav"), "第 " + std::to_string(line) + " 行")
          << "run " << run << ": " << name;
    }
  }
}

}  // namespace
}  // namespace shengxia::cli
