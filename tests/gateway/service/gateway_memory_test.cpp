// The gateway program's memory while many clients send it request bodies
// at once: bodies are dropped as they arrive, so what a client sends costs
// the gateway a bounded buffer, not the body.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "started_gateway.h"
#include "test_support/raw_client.h"

namespace shengxia::gateway {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kClients = 500;
constexpr std::size_t kBodyBytes = 1024 * 1024;
constexpr std::size_t kPiece = 64 * 1024;
// A gateway that kept the bodies would hold some 500 MiB by the end.
constexpr long kMostGrowthKib = 64 * 1024;
// The gateway answers 408 to a request not whole within 10 s of its first
// byte; only a machine that slow makes that the right answer.
constexpr auto kSlowUpload = 9s;

// The "<field>:" figure of /proc/<pid>/status in KiB (VmRSS, VmHWM), or
// nullopt.
std::optional<long> StatusKib(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::atol(line.c_str() + field.size() + 1);
  }
  return std::nullopt;
}

// A client that sends a GET for speech with a body of kBodyBytes, a piece
// whenever its socket takes one, and collects the answer.
class UploadingClient {
 public:
  explicit UploadingClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  UploadingClient(const UploadingClient&) = delete;
  UploadingClient& operator=(const UploadingClient&) = delete;
  ~UploadingClient() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool connected() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  bool uploading() const { return !broken_ && sent_ < total_; }
  // Whether an answer or the end of the stream may still come.
  bool awaiting() const { return !closed_ && testing::SplitResponses(received_).empty(); }
  bool broken() const { return broken_; }
  // From the first byte sent to the last; nullopt while sending.
  std::optional<Clock::duration> upload_time() const { return upload_time_; }
  // From the first byte sent to the first received.
  std::optional<Clock::duration> answered_after() const { return answered_after_; }
  std::vector<testing::RawResponse> answers() const { return testing::SplitResponses(received_); }

  // Sends the next piece without waiting; a socket that takes none now is
  // tried again later.
  void SendPiece() {
    static const std::string kFiller(kPiece, 'b');
    if (sent_ == 0) started_ = Clock::now();
    std::string_view piece;
    if (sent_ < kHead.size()) {
      piece = std::string_view(kHead).substr(sent_);
    } else {
      piece = std::string_view(kFiller).substr(0, std::min(kPiece, total_ - sent_));
    }
    const ssize_t count = ::send(fd(), piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count < 0) {
      broken_ = errno != EAGAIN && errno != EWOULDBLOCK;
      return;
    }
    sent_ += static_cast<std::size_t>(count);
    if (sent_ == total_) upload_time_ = Clock::now() - started_;
  }

  void ReceiveSome() {
    char buffer[16384];
    const ssize_t count = ::recv(fd(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (count > 0) {
      if (received_.empty()) answered_after_ = Clock::now() - started_;
      received_.append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      closed_ = true;
    }
  }

 private:
  static inline const std::string kHead =
      "GET /stream/v1/tts?appkey=a&token=t&text=hi HTTP/1.1\r\nHost: h\r\n"
      "Content-Length: " + std::to_string(kBodyBytes) + "\r\n\r\n";

  int fd_ = -1;
  std::size_t sent_ = 0;
  std::size_t total_ = kHead.size() + kBodyBytes;
  Clock::time_point started_{};
  std::optional<Clock::duration> upload_time_;
  std::optional<Clock::duration> answered_after_;
  std::string received_;
  bool broken_ = false;
  bool closed_ = false;
};

// Every client sends a piece in turn, so that all the bodies are under way
// together, and answers are read as they come; until every client has its
// answer or its connection ended, or `give_up`.
void UploadAll(std::deque<UploadingClient>& clients, Clock::time_point give_up) {
  std::vector<pollfd> watched;
  std::vector<UploadingClient*> owners;
  while (Clock::now() < give_up) {
    watched.clear();
    owners.clear();
    for (UploadingClient& client : clients) {
      const auto events = static_cast<short>((client.uploading() ? POLLOUT : 0) |
                                             (client.awaiting() ? POLLIN : 0));
      if (events == 0) continue;
      watched.push_back({client.fd(), events, 0});
      owners.push_back(&client);
    }
    if (watched.empty()) return;
    if (::poll(watched.data(), watched.size(), 100) < 0 && errno != EINTR) return;
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if ((watched[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) owners[i]->ReceiveSome();
      if ((watched[i].revents & POLLOUT) != 0 && owners[i]->uploading()) owners[i]->SendPiece();
    }
  }
}

TEST(GatewayMemoryTest, FiveHundredClientsSendingBodiesAtOnceCostItLittleMemory) {
  StartedGateway gateway;
  ASSERT_NE(gateway.port, 0) << gateway.process.Output();
  // One request served first, so that what the gateway sets up for the
  // first (its synthesis worker, a process of its own) is in place.
  ASSERT_EQ(StatusOf(gateway.port, "/stream/v1/tts?appkey=a&token=t&text=hi"), 200)
      << gateway.process.Output();
  // Growth over the idle gateway is what the bodies cost: a sanitizer build
  // maps shadow memory and keeps freed blocks in quarantine, so its resident
  // size alone says little. The peak (VmHWM) is read at the end, and
  // measured from the idle resident size, not the idle peak, so that no
  // startup peak hides growth.
  const std::optional<long> idle = StatusKib(gateway.process.pid(), "VmRSS");
  ASSERT_TRUE(idle);

  std::deque<UploadingClient> clients;
  for (std::size_t i = 0; i < kClients; ++i) {
    clients.emplace_back(gateway.port);
    ASSERT_TRUE(clients.back().connected()) << "client " << i;
  }
  UploadAll(clients, Clock::now() + 40s);

  const std::optional<long> peak = StatusKib(gateway.process.pid(), "VmHWM");
  ASSERT_TRUE(peak);
  RecordProperty("idle_kib", static_cast<int>(*idle));
  RecordProperty("peak_kib", static_cast<int>(*peak));
  EXPECT_LT(*peak - *idle, kMostGrowthKib)
      << "idle " << *idle << " KiB, peak " << *peak << " KiB";

  // A GET with a body is acted on once the body is in: synthesized, or
  // refused while the queue is full. Only a request the machine was too
  // slow to send in time may be answered 408.
  std::size_t synthesized = 0;
  std::size_t late = 0;
  for (std::size_t i = 0; i < clients.size(); ++i) {
    const UploadingClient& client = clients[i];
    const std::vector<testing::RawResponse> answers = client.answers();
    ASSERT_EQ(answers.size(), 1u) << "client " << i << (client.broken() ? ", broken" : "") << "\n"
                                  << gateway.process.Output();
    const testing::RawResponse& answer = answers[0];
    if (answer.status == 408) {
      EXPECT_GE(*client.answered_after(), kSlowUpload) << "client " << i;
      ++late;
      continue;
    }
    EXPECT_TRUE(client.upload_time()) << "client " << i << " answered before its body was in";
    if (answer.status == 200) {
      ++synthesized;
      EXPECT_FALSE(answer.body.empty()) << "client " << i;
    } else {
      EXPECT_EQ(answer.status, 503) << "client " << i;
      EXPECT_NE(answer.head.find("\r\nRetry-After: 1"), std::string::npos) << answer.head;
      EXPECT_EQ(answer.body, R"({"status":50300001,"message":"服务繁忙，请稍后再试"})");
    }
  }
  // The first request whole finds the queue empty.
  if (late == 0) {
    EXPECT_GE(synthesized, 1u);
  }
  RecordProperty("synthesized", static_cast<int>(synthesized));
  RecordProperty("late", static_cast<int>(late));

  // And it goes on serving, the 500 connections still open.
  EXPECT_EQ(StatusOf(gateway.port, "/nowhere"), 404) << gateway.process.Output();
  EXPECT_EQ(StatusOf(gateway.port, "/stream/v1/tts?appkey=a&token=t&text=hi"), 200)
      << gateway.process.Output();
}

}  // namespace
}  // namespace shengxia::gateway
