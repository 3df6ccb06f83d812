#include "gateway/service/gateway_server.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace shengxia::gateway {
namespace {

// A server on a free loopback port, serving on a thread of its own, whose
// synthesis is a test function; log lines are kept.
class RunningGateway {
 public:
  RunningGateway(SynthesisQueue::Synthesizer synthesize, GatewayOptions options = {}) {
    options.port = 0;
    server_ = std::make_unique<GatewayServer>(options, std::move(synthesize),
                                              [this](const std::string& line) {
                                                const std::lock_guard lock(mutex_);
                                                log_.push_back(line);
                                                logged_.notify_all();
                                              });
    port_ = server_->Bind().value_or(0);
    serving_ = std::thread([this] { server_->Serve(); });
  }
  ~RunningGateway() {
    server_->Stop();
    serving_.join();
  }

  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(20);
    client.set_url_encode(false);  // send targets exactly as written
    return client;
  }
  int port() const { return port_; }
  // The log once it has `count` lines (the server writes a request's line
  // after sending its answer), or as it is after five seconds.
  std::vector<std::string> LogOf(std::size_t count) const {
    std::unique_lock lock(mutex_);
    logged_.wait_for(lock, std::chrono::seconds(5), [&] { return log_.size() >= count; });
    return log_;
  }

 private:
  std::unique_ptr<GatewayServer> server_;
  int port_ = 0;
  std::thread serving_;
  mutable std::mutex mutex_;
  mutable std::condition_variable logged_;
  std::vector<std::string> log_;
};

// Synthesis that answers the request's text and format, so the tests can see
// what reached it.
SynthesisQueue::Result Echo(const TtsRequest& request) {
  return "audio:" + request.text + ":" + std::to_string(request.sample_rate);
}

GatewayOptions WithCredentials() {
  GatewayOptions options;
  options.credentials = {"key", "secret"};
  return options;
}

GatewayOptions WithQueueCapacity(std::size_t capacity) {
  GatewayOptions options;
  options.queue_capacity = capacity;
  return options;
}

constexpr char kGoodQuery[] =
    "/stream/v1/tts?appkey=key&token=secret&text=%E4%BD%A0%E5%A5%BD+there&format=mp3"
    "&sample_rate=16000&voice=Xiaoyun&volume=50&speech_rate=0&pitch_rate=0";

TEST(GatewayServerTest, AnswersAudioWithTheServicesContentType) {
  RunningGateway gateway(Echo, WithCredentials());
  ASSERT_NE(gateway.port(), 0);
  const httplib::Result result = gateway.Client().Get(kGoodQuery);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->get_header_value("Content-Type"), "audio/mpeg");
  EXPECT_EQ(result->body, "audio:你好 there:16000");
}

TEST(GatewayServerTest, ErrorsAreJsonWithAStatusCodeAndAMessage) {
  RunningGateway gateway(Echo, WithCredentials());
  const struct {
    std::string target;
    int http_status;
    std::string body;
  } cases[] = {
      {"/stream/v1/tts?appkey=key&token=wrong&text=a", 401,
       R"({"status":40100001,"message":"token 无效或已过期"})"},
      {"/stream/v1/tts?appkey=key&token=secret&text=a&format=ogg", 400,
       R"({"status":40000002,"message":"参数 format 的值 \"ogg\" 不受支持，可选 wav、mp3、pcm"})"},
      {"/stream/v1/tts?appkey=key&token=secret", 400,
       R"({"status":40000001,"message":"缺少参数 text"})"},
      {"/stream/v1/other?appkey=key&token=secret&text=a", 404,
       R"({"status":40400001,"message":"找不到请求的路径 /stream/v1/other"})"},
      {"/", 404, R"({"status":40400001,"message":"找不到请求的路径 /"})"},
  };
  httplib::Client client = gateway.Client();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const httplib::Result result = client.Get(c.target);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.http_status);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(result->body, c.body);
  }
  const httplib::Result posted = client.Post("/stream/v1/tts", "x", "text/plain");
  ASSERT_TRUE(posted);
  EXPECT_GE(posted->status, 400);
  EXPECT_EQ(posted->get_header_value("Content-Type"), "application/json; charset=utf-8");
}

TEST(GatewayServerTest, RefusesOverlongRequestsWithJson) {
  RunningGateway gateway(Echo);
  const std::string target = "/stream/v1/tts?appkey=a&token=t&text=" + std::string(20000, 'a');
  const httplib::Result result = gateway.Client().Get(target);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 414);
  EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8");
  EXPECT_NE(result->body.find("41400001"), std::string::npos);
}

TEST(GatewayServerTest, LogsOneLinePerRequestWithoutCredentials) {
  RunningGateway gateway(Echo, WithCredentials());
  httplib::Client client = gateway.Client();
  ASSERT_TRUE(client.Get(kGoodQuery));
  ASSERT_TRUE(client.Get("/stream/v1/tts?appkey=key&token=bad-secret&text=a"));
  const std::vector<std::string> log = gateway.LogOf(2);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find("GET /stream/v1/tts 200"), std::string::npos) << log[0];
  EXPECT_NE(log[0].find("voice=Xiaoyun format=mp3 sample_rate=16000 chars=8"), std::string::npos)
      << log[0];
  EXPECT_NE(log[1].find(" 401 "), std::string::npos) << log[1];
  for (const std::string& line : log) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("key"), std::string::npos) << line;
  }
}

TEST(GatewayServerTest, AFailedSynthesisIsAServerError) {
  RunningGateway gateway([](const TtsRequest&) { return SynthesisQueue::Result(); });
  const httplib::Result result = gateway.Client().Get(kGoodQuery);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 500);
  EXPECT_EQ(result->body, R"({"status":50000001,"message":"语音合成失败"})");
}

// Synthesis held at a gate, so that the test decides when jobs finish.
class Gate {
 public:
  SynthesisQueue::Result Pass(const TtsRequest& request) {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    return Echo(request);
  }
  void WaitForArrivals(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return arrived_ >= count; });
  }
  void Open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  bool open_ = false;
};

TEST(GatewayServerTest, AFullQueueAnswersBusyAndTheOthersStillGetTheirAudio) {
  Gate gate;
  RunningGateway gateway([&gate](const TtsRequest& request) { return gate.Pass(request); },
                         WithQueueCapacity(1));
  const auto request = [&gateway](const std::string& text) {
    return std::async(std::launch::async, [&gateway, text] {
      httplib::Client client = gateway.Client();
      const httplib::Result result = client.Get("/stream/v1/tts?appkey=a&token=t&text=" + text);
      return result ? result->status : -1;
    });
  };
  // The first is being synthesized; of the next two, one waits and the other
  // finds the queue full and is answered at once, while the gate is still
  // closed.
  std::future<int> first = request("one");
  gate.WaitForArrivals(1);
  std::future<int> second = request("two");
  std::future<int> third = request("three");
  std::future<int>* refused = nullptr;
  for (int i = 0; i < 1000 && refused == nullptr; ++i) {
    if (second.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready)
      refused = &second;
    if (third.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready)
      refused = &third;
  }
  ASSERT_NE(refused, nullptr);
  std::future<int>& waiting = refused == &second ? third : second;
  EXPECT_EQ(refused->get(), 503);
  gate.Open();
  EXPECT_EQ(first.get(), 200);
  EXPECT_EQ(waiting.get(), 200);
}

}  // namespace
}  // namespace shengxia::gateway
