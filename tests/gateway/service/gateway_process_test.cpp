// The gateway program itself: how it ends on a stop signal whatever its
// clients are doing.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "started_gateway.h"
#include "test_support/child_process.h"
#include "test_support/raw_client.h"

namespace shengxia::gateway {
namespace {

using namespace std::chrono_literals;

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

TEST(GatewayProcessTest, AUsageErrorIsToldInChineseBeforeTheUsage) {
  testing::ChildProcess gateway({SHENGXIA_GATEWAY_PROGRAM, "--queue", "0"});
  ASSERT_TRUE(gateway.started());
  EXPECT_EQ(gateway.WaitForLine("shengxia-gateway: ", 30s),
            "shengxia-gateway: --queue 需要 1 到 1000 之间的整数，而不是 \"0\"");
  EXPECT_TRUE(gateway.WaitForLine("用法：shengxia-gateway [--listen HOST:PORT]", 5s))
      << gateway.Output();
  const std::optional<int> status = gateway.StopWith(0, 5s);
  ASSERT_TRUE(status) << gateway.Output();
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 2);
}

TEST(GatewayProcessTest, ATextTheSpeechEngineMishandlesCostsOneRequestNotTheGateway) {
  // Characters of scripts the engine switches languages for, some of which
  // make it read freed memory (a Bengali digit, unassigned Greek and Tamil
  // code points). Whether that crashes depends on the build; either way the
  // gateway answers and goes on serving.
  StartedGateway gateway;
  ASSERT_NE(gateway.port, 0) << gateway.process.Output();
  for (const char* text : {"%E0%A7%A6", "%CE%81", "%E0%AF%A3", "%E4%BD%A0%E0%A7%A6%E5%A5%BD"}) {
    SCOPED_TRACE(text);
    const int status =
        StatusOf(gateway.port, std::string("/stream/v1/tts?appkey=a&token=t&text=") + text);
    EXPECT_TRUE(status == 200 || status == 500) << status << "\n" << gateway.process.Output();
    EXPECT_EQ(StatusOf(gateway.port, "/stream/v1/tts?appkey=a&token=t&text=hi"), 200)
        << gateway.process.Output();
  }
  const std::optional<int> status = gateway.process.StopWith(SIGTERM, 5s);
  ASSERT_TRUE(status) << gateway.process.Output();
  EXPECT_TRUE(WIFEXITED(*status)) << gateway.process.Output();
  EXPECT_EQ(WEXITSTATUS(*status), 0) << gateway.process.Output();
}

TEST(GatewayProcessTest, ALogNobodyReadsAnyMoreDoesNotEndIt) {
  // The log goes through a pipe whose reader leaves after the first line,
  // as with "shengxia-gateway 2>&1 | head -n 1". The gateway ends by itself
  // once idle.
  testing::ChildProcess shell(
      {"/bin/sh", "-c", "\"$0\" --listen 127.0.0.1:0 --exit-when-idle 2 2>&1 | head -n 1 >&2",
       SHENGXIA_GATEWAY_PROGRAM});
  ASSERT_TRUE(shell.started());
  const std::optional<std::string> line = shell.WaitForLine("listening on ", 30s);
  ASSERT_TRUE(line) << shell.Output();
  const int port = PortOf(*line);
  for (int request = 0; request < 3; ++request) {
    EXPECT_EQ(StatusOf(port, "/nowhere"), 404) << request;
  }
}

TEST(GatewayProcessTest, AFewDescriptorsStillServeEveryClient) {
  // More clients at once than the descriptor limit lets the gateway hold
  // connections for: those beyond it are served as room is made.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 48);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  StartedGateway gateway;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_NE(gateway.port, 0) << gateway.process.Output();

  std::vector<testing::RawClient> clients;
  for (int i = 0; i < 80; ++i) {
    clients.emplace_back(gateway.port);
    ASSERT_TRUE(clients.back().Send("GET /nowhere HTTP/1.1\r\nHost: h\r\n\r\n")) << i;
  }
  for (std::size_t i = 0; i < clients.size(); ++i) {
    const std::vector<testing::RawResponse> responses = clients[i].Responses(1, 10s);
    ASSERT_EQ(responses.size(), 1u) << "client " << i << "\n" << gateway.process.Output();
    EXPECT_EQ(responses[0].status, 404);
  }
}

TEST(GatewayProcessTest, ALogNobodyReadsHoldsUpNobody) {
  // The log pipe is not read after the first line; its buffer holds a few
  // hundred lines, far fewer than the requests answered here.
  StartedGateway gateway;
  ASSERT_NE(gateway.port, 0) << gateway.process.Output();
  constexpr std::size_t kRequests = 3000;
  std::string requests;
  for (std::size_t i = 0; i < kRequests; ++i) {
    requests += "GET /nowhere HTTP/1.1\r\nHost: h\r\n\r\n";
  }
  testing::RawClient client(gateway.port);
  ASSERT_TRUE(client.Send(requests));
  EXPECT_EQ(client.Responses(kRequests, 30s).size(), kRequests);

  const std::optional<int> status = gateway.process.StopWith(SIGTERM, 5s);
  ASSERT_TRUE(status) << "still running after 5 s";
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
}  // namespace shengxia::gateway
