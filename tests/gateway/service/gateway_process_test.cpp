// The gateway program itself: how it ends on a stop signal whatever its
// clients are doing.

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/child_process.h"
#include "test_support/raw_client.h"

namespace shengxia::gateway {
namespace {

using namespace std::chrono_literals;

// The port from "shengxia-gateway: listening on http://127.0.0.1:PORT".
int PortOf(const std::string& line) {
  return std::atoi(line.substr(line.rfind(':') + 1).c_str());
}

TEST(GatewayProcessTest, AStopSignalEndsItPromptlyWhateverTheClientsDo) {
  for (const int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    testing::ChildProcess gateway({SHENGXIA_GATEWAY_PROGRAM, "--listen", "127.0.0.1:0"});
    ASSERT_TRUE(gateway.started());
    const std::optional<std::string> line = gateway.WaitForLine("listening on ", 30s);
    ASSERT_TRUE(line) << gateway.Output();
    const int port = PortOf(*line);

    // 50 clients stalled half-way through a request, 50 that have sent a
    // byte of theirs, and one whose request is being synthesized.
    std::vector<testing::RawClient> clients;
    for (int i = 0; i < 100; ++i) {
      clients.emplace_back(port);
      ASSERT_TRUE(clients.back().connected());
      clients.back().Send(i < 50 ? std::string("GET /stream/v1/tts?appkey=a&token=t HT")
                                 : std::string("G"));
    }
    testing::RawClient waiting(port);
    ASSERT_TRUE(waiting.Send("GET /stream/v1/tts?appkey=a&token=t&text=" + std::string(300, 'a') +
                             " HTTP/1.1\r\nHost: h\r\n\r\n"));
    std::this_thread::sleep_for(200ms);

    const auto stopping = std::chrono::steady_clock::now();
    const std::optional<int> status = gateway.StopWith(signal_number, 5s);
    const auto took = std::chrono::steady_clock::now() - stopping;
    ASSERT_TRUE(status) << "still running after 5 s\n" << gateway.Output();
    EXPECT_TRUE(WIFEXITED(*status)) << gateway.Output();
    EXPECT_EQ(WEXITSTATUS(*status), 0) << gateway.Output();
    EXPECT_LT(took, 2s) << gateway.Output();
  }
}

TEST(GatewayProcessTest, ItEndsByItselfOnceIdleForTheGivenTime) {
  testing::ChildProcess gateway(
      {SHENGXIA_GATEWAY_PROGRAM, "--listen", "127.0.0.1:0", "--exit-when-idle", "1"});
  ASSERT_TRUE(gateway.started());
  const std::optional<std::string> line = gateway.WaitForLine("listening on ", 30s);
  ASSERT_TRUE(line) << gateway.Output();
  {
    testing::RawClient client(PortOf(*line));
    ASSERT_TRUE(client.Send("GET /stream/v1/tts?appkey=a&token=t&text=hi HTTP/1.1\r\n"
                            "Host: h\r\nConnection: close\r\n\r\n"));
    ASSERT_EQ(client.Responses(1, 30s).size(), 1u);
    // An open connection keeps it alive.
    std::this_thread::sleep_for(1500ms);
  }
  const auto last_request = std::chrono::steady_clock::now();
  const std::optional<std::string> ending = gateway.WaitForLine("ending", 5s);
  const auto took = std::chrono::steady_clock::now() - last_request;
  ASSERT_TRUE(ending) << gateway.Output();
  EXPECT_GE(took, 900ms);
  EXPECT_LT(took, 3s);
  const std::optional<int> status = gateway.StopWith(0, 5s);
  ASSERT_TRUE(status) << gateway.Output();
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
}  // namespace shengxia::gateway
