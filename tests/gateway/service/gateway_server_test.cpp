/*
 * Drives GatewayServer end to end over loopback, through httplib clients and RawClient byte
 * streams, checking statuses, JSON error bodies, headers and the log lines the server reports.
 * Each test builds a RunningGateway around a synthesis function (Echo, a failing one, or one held
 * at a Gate) and the options under test. RunningGateway binds, serves on its own thread, and stops
 * and joins that thread when the test scope ends. Gate holds synthesis until the test calls Open,
 * so queue, cancellation and CPU tests control when jobs finish. OpenAtExit must be declared after
 * the gateway, so that the gate opens before the server is stopped.
 */
#include "gateway/service/gateway_server.h"

#include <fcntl.h>
#include <httplib.h>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gateway/service/request_head.h"
#include "platform/text/utf_codec.h"
#include "test_support/raw_client.h"

namespace shengxia::gateway {
namespace {

using namespace std::chrono_literals;
using testing::RawClient;
using testing::RawResponse;

// A server on a free loopback port, serving on a thread of its own, whose
// synthesis is a test function; log lines are kept.
class RunningGateway {
 public:
  explicit RunningGateway(SynthesisQueue::Synthesizer synthesize, GatewayOptions options = {}) {
    // Port 0 lets the system choose a free port, so tests do not depend on a fixed port; whatever
    // port the caller set is overwritten.
    options.port = 0;
    server_ = std::make_unique<GatewayServer>(options, std::move(synthesize),
                                              [this](const std::string& line) {
                                                const std::lock_guard lock(mutex_);
                                                log_.push_back(line);
                                                logged_.notify_all();
                                              });
    // A failed Bind leaves port_ at 0, which a test can check before connecting.
    port_ = server_->Bind().value_or(0);
    // The thread captures this, so the object must outlive it; the destructor joins before any
    // member goes away.
    serving_ = std::thread([this] { server_->Serve(); });
  }
  ~RunningGateway() {
    // Stop comes before join, since Serve is left running until it is stopped and join would
    // otherwise wait on it.
    server_->Stop();
    serving_.join();
  }

  // The processor time the serving thread has used so far.
  std::chrono::nanoseconds ServingCpuTime() {
    clockid_t clock{};
    timespec used{};
    // The clock is read while the serving thread is alive; on either failure the test is failed
    // and the zeroed timespec gives zero time.
    if (pthread_getcpuclockid(serving_.native_handle(), &clock) != 0 ||
        clock_gettime(clock, &used) != 0) {
      ADD_FAILURE() << "no processor time for the serving thread";
    }
    // The seconds and nanoseconds fields are summed into one duration, so two readings can be
    // subtracted.
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
  }

  httplib::Client Client() const {
    // Each call makes a new client and so a new connection; the 20 s read timeout bounds a request
    // that never gets an answer.
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(20);
    client.set_url_encode(false);  // send targets exactly as written
    return client;
  }
  int port() const { return port_; }
  // The log once it has `count` lines (the server writes a request's line
  // after sending its answer), or as it is after five seconds.
  std::vector<std::string> LogOf(std::size_t count) const {
    // The log is copied out under the lock; a timeout returns the shorter log, so callers assert
    // its size themselves.
    std::unique_lock lock(mutex_);
    logged_.wait_for(lock, std::chrono::seconds(5), [&] { return log_.size() >= count; });
    return log_;
  }

 private:
  // Held by pointer, so the logger lambda's captured this stays valid for the server's whole life.
  std::unique_ptr<GatewayServer> server_;
  int port_ = 0;
  std::thread serving_;
  // Mutable, so the const LogOf can lock and wait; mutex_ guards log_ between the serving thread
  // and the test thread.
  mutable std::mutex mutex_;
  mutable std::condition_variable logged_;
  std::vector<std::string> log_;
};

// Synthesis that answers the request's text and format, so the tests can see
// what reached it.
SynthesisQueue::Result Echo(const TtsRequest& request) {
  // For example, text "one" with no sample_rate answers "audio:one:16000", which several tests
  // compare against; this is how they see that 16000 is the default rate.
  return "audio:" + request.text + ":" + std::to_string(request.sample_rate);
}

GatewayOptions WithCredentials() {
  GatewayOptions options;
  // With credentials set, only appkey=key and token=secret pass; tests built without them send
  // appkey=a&token=t and still get 200.
  options.credentials = {"key", "secret"};
  return options;
}

GatewayOptions WithQueueCapacity(std::size_t capacity) {
  GatewayOptions options;
  // With capacity 1, one request can wait while another is being synthesized; a third finds the
  // queue full, as the busy tests trace.
  options.queue_capacity = capacity;
  return options;
}

// Every parameter is given; the text is percent-encoded UTF-8 and '+' decodes to a space, as the
// expected body in the first test shows.
constexpr char kGoodQuery[] =
    "/stream/v1/tts?appkey=key&token=secret&text=%E4%BD%A0%E5%A5%BD+there&format=mp3"
    "&sample_rate=16000&voice=Xiaoyun&volume=50&speech_rate=0&pitch_rate=0";

TEST(GatewayServerTest, AnswersAudioWithTheServicesContentType) {
  RunningGateway gateway(Echo, WithCredentials());
  ASSERT_NE(gateway.port(), 0);
  const httplib::Result result = gateway.Client().Get(kGoodQuery);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  // format=mp3 is answered with the audio/mpeg content type.
  EXPECT_EQ(result->get_header_value("Content-Type"), "audio/mpeg");
  EXPECT_EQ(result->body, "audio:你好 there:16000");
}

TEST(GatewayServerTest, ErrorsAreJsonWithAStatusCodeAndAMessage) {
  RunningGateway gateway(Echo, WithCredentials());
  // Each case pairs an HTTP status with the eight-digit status code and message of the JSON body;
  // the 404 message names the path without its query.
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
  // Any method but GET is refused with 405, even with valid credentials and a body attached.
  for (const char* method : {"POST", "PUT", "DELETE"}) {
    SCOPED_TRACE(method);
    const httplib::Result result =
        client.send([&] {
          httplib::Request request;
          request.method = method;
          request.path = "/stream/v1/tts?appkey=key&token=secret&text=a";
          request.body = "x";
          return request;
        }());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 405);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(result->body, R"({"status":40500001,"message":"只支持 GET 请求"})");
  }
}

// Every byte of `text` as %XX.
std::string PercentEncoded(std::string_view text) {
  // For example, byte 0xE5 gives "%E5": its high nibble 0xE indexes 'E' and its low nibble 5
  // indexes '5'. Encoding every byte, letters too, makes NULs and multibyte characters reach the
  // server's decoder exactly as given.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    encoded += '%';
    encoded += kHex[byte >> 4];
    encoded += kHex[byte & 0x0F];
  }
  return encoded;
}

TEST(GatewayServerTest, ATextIsSynthesizedWholeOrRefusedNeverCut) {
  RunningGateway gateway(Echo);
  // The limit counts characters, not bytes: 300 copies of this three-byte character are 900 bytes
  // and are accepted, while 301 characters are refused with the count in the message.
  std::string longest;
  for (int i = 0; i < 300; ++i) longest += "字";
  // The NUL cases need explicit lengths, because a string built from a char pointer alone stops at
  // the first NUL.
  const struct {
    const char* name;
    std::string text;
    int http_status;
    std::string body;
  } cases[] = {
      {"300 characters", longest, 200, "audio:" + longest + ":16000"},
      {"301 characters", longest + "!", 400,
       R"({"status":40000003,"message":"文本过长：共 301 个字符，本网关每次最多合成 300 个字符"})"},
      {"a NUL inside", std::string("before\0after", 12), 400,
       R"({"status":40000002,"message":"参数 text 含有空字符（%00），无法合成"})"},
      {"a NUL alone", std::string(1, '\0'), 400,
       R"({"status":40000002,"message":"参数 text 含有空字符（%00），无法合成"})"},
  };
  httplib::Client client = gateway.Client();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const httplib::Result result =
        client.Get("/stream/v1/tts?appkey=a&token=t&text=" + PercentEncoded(c.text));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.http_status);
    EXPECT_EQ(result->body, c.body);
    // Only error answers are checked for the JSON content type, since a successful answer carries
    // audio.
    if (c.http_status != 200) {
      EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8");
    }
  }
}

TEST(GatewayServerTest, ErrorBodiesAreValidUtf8WhateverThePathHolds) {
  // Each request is written raw, because an HTTP client library would reject or re-encode these
  // targets.
  RunningGateway gateway(Echo);
  struct Case {
    const char* request;
    const char* message;
  } const cases[] = {
      {"GET /x%FF%FE HTTP/1.1\r\nHost: h\r\n\r\n", "找不到请求的路径 /x%FF%FE"},
      {"GET /x\xFF\xFE\\\" HTTP/1.1\r\nHost: h\r\n\r\n",
       "找不到请求的路径 /x%FF%FE\\\\\\\""},
      {"GET /%E4%BD%A0 HTTP/1.1\r\nHost: h\r\n\r\n", "找不到请求的路径 /%E4%BD%A0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    // Each case uses its own connection, so one answer cannot be mistaken for another.
    RawClient client(gateway.port());
    ASSERT_TRUE(client.Send(c.request));
    const std::vector<RawResponse> responses = client.Responses(1, 10s);
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].status, 404);
    EXPECT_TRUE(platform::IsValidUtf8(responses[0].body)) << responses[0].body;
    EXPECT_EQ(responses[0].body, std::string(R"({"status":40400001,"message":")") + c.message + "\"}");
  }
}

TEST(GatewayServerTest, PipelinedRequestsAreAnsweredInOrder) {
  RunningGateway gateway(Echo);
  RawClient client(gateway.port());
  const auto get = [](const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  };
  // All four requests go out in one write, so the server must split them itself and answer in the
  // order sent, the 404 included.
  ASSERT_TRUE(client.Send(get("/stream/v1/tts?appkey=a&token=t&text=one") +
                          get("/stream/v1/tts?appkey=a&token=t&text=two") + get("/nowhere") +
                          get("/stream/v1/tts?appkey=a&token=t&text=four")));
  const std::vector<RawResponse> responses = client.Responses(4, 10s);
  ASSERT_EQ(responses.size(), 4u);
  EXPECT_EQ(responses[0].body, "audio:one:16000");
  EXPECT_EQ(responses[1].body, "audio:two:16000");
  EXPECT_EQ(responses[2].status, 404);
  EXPECT_EQ(responses[3].body, "audio:four:16000");
  // One log line per request shows that each pipelined request was handled separately.
  EXPECT_EQ(gateway.LogOf(4).size(), 4u);
}

TEST(GatewayServerTest, RefusesOverlongRequestsWithJson) {
  RunningGateway gateway(Echo);
  // A 20000-byte target is too long for the request head, so the answer is 414 with the code
  // 41400001.
  const std::string target = "/stream/v1/tts?appkey=a&token=t&text=" + std::string(20000, 'a');
  const httplib::Result result = gateway.Client().Get(target);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 414);
  EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8");
  EXPECT_NE(result->body.find("41400001"), std::string::npos);
}

TEST(GatewayServerTest, TheLogCannotBeForgedOrMadeToLeak) {
  RunningGateway gateway(Echo, WithCredentials());
  // These try an encoded newline before text shaped like another log line, an encoded NUL, an
  // encoded '?' and '&' that make the whole query part of the path, a trailing slash, and a method
  // holding a control byte.
  const char* const requests[] = {
      "GET /x%0A2026-01-01T00:00:00Z%20127.0.0.1%20GET%20/stream/v1/tts%20200 HTTP/1.1\r\n"
      "Host: h\r\n\r\n",
      "GET /x%00cut HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET /stream/v1/tts%3Fappkey=key%26token=secret%26text=private-words HTTP/1.1\r\n"
      "Host: h\r\n\r\n",
      "GET /stream/v1/tts/?appkey=key&token=secret&text=private-words HTTP/1.1\r\n"
      "Host: h\r\n\r\n",
      "G\x01T /stream/v1/tts?appkey=key&token=secret&text=private-words HTTP/1.1\r\n\r\n",
  };
  for (const char* request : requests) {
    RawClient client(gateway.port());
    ASSERT_TRUE(client.Send(request));
    // Each request, however malformed, gets exactly one answer.
    EXPECT_EQ(client.Responses(1, 10s).size(), 1u) << request;
  }
  const std::vector<std::string> log = gateway.LogOf(std::size(requests));
  ASSERT_EQ(log.size(), std::size(requests));
  for (const std::string& line : log) {
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(line.find('\0'), std::string::npos) << line;
    // Looking for "key" also rules out the parameter name appkey appearing in a line.
    for (const char* secret : {"secret", "key", "private", "2026-01-01"}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    // Every one of these targets is logged under the word other instead of its own path.
    EXPECT_NE(line.find(" other "), std::string::npos) << line;
  }
}

TEST(GatewayServerTest, LogsOneLinePerRequestWithoutCredentials) {
  RunningGateway gateway(Echo, WithCredentials());
  httplib::Client client = gateway.Client();
  ASSERT_TRUE(client.Get(kGoodQuery));
  ASSERT_TRUE(client.Get("/stream/v1/tts?appkey=key&token=bad-secret&text=a"));
  const std::vector<std::string> log = gateway.LogOf(2);
  ASSERT_EQ(log.size(), 2u);
  // The logged path has no query, so credentials and text never reach the line.
  EXPECT_NE(log[0].find("GET /stream/v1/tts 200"), std::string::npos) << log[0];
  // The text counts as 8 characters: the two encoded characters, a space, and the five letters of
  // there, although its UTF-8 form is 12 bytes.
  EXPECT_NE(log[0].find("voice=Xiaoyun format=mp3 sample_rate=16000 chars=8"), std::string::npos)
      << log[0];
  // A refused token is still logged, with its 401 status.
  EXPECT_NE(log[1].find(" 401 "), std::string::npos) << log[1];
  for (const std::string& line : log) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("key"), std::string::npos) << line;
  }
}

TEST(GatewayServerTest, AFailedSynthesisIsAServerError) {
  // An empty Result from synthesis is answered 500 with the code 50000001.
  RunningGateway gateway([](const TtsRequest&) { return SynthesisQueue::Result(); });
  const httplib::Result result = gateway.Client().Get(kGoodQuery);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 500);
  EXPECT_EQ(result->body, R"({"status":50000001,"message":"语音合成失败"})");
}

// Synthesis held at a gate, so that the test decides when jobs finish.
class Gate {
 public:
  // The arrival is counted and announced before waiting, so WaitForArrivals can see that a job has
  // reached synthesis while it is still held.
  SynthesisQueue::Result Pass(const TtsRequest& request) {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    // Once Open is called every held and later Pass returns at once; the gate never closes again.
    changed_.wait(lock, [this] { return open_; });
    return Echo(request);
  }
  // Blocks until at least count jobs have entered Pass.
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

// With capacity 1, the first request is being synthesized and does not use the slot; the second to
// arrive takes it; the last finds it full and gets 503 while the gate is still closed.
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
  // Each round waits up to 10 ms on each future, so polling gives up after at most about 20 s.
  for (int i = 0; i < 1000 && refused == nullptr; ++i) {
    if (second.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready)
      refused = &second;
    if (third.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready)
      refused = &third;
  }
  ASSERT_NE(refused, nullptr);
  std::future<int>& waiting = refused == &second ? third : second;
  // Reading the refused answer before the gate opens shows that refusal does not wait on
  // synthesis.
  EXPECT_EQ(refused->get(), 503);
  gate.Open();
  EXPECT_EQ(first.get(), 200);
  EXPECT_EQ(waiting.get(), 200);
}

// Opens the gate when the test ends, however it ends, so that the server's
// destructor never waits for a held synthesis. Declared after the server.
class OpenAtExit {
 public:
  // Holds a reference, so the Gate must outlive this object, which declaring it after the Gate
  // ensures.
  explicit OpenAtExit(Gate& gate) : gate_(gate) {}
  OpenAtExit(const OpenAtExit&) = delete;
  OpenAtExit& operator=(const OpenAtExit&) = delete;
  // Destroyed before the RunningGateway declared earlier, so held jobs are released before the
  // server is stopped, even when an assertion ends the test early.
  ~OpenAtExit() { gate_.Open(); }

 private:
  Gate& gate_;
};

// The header lines of `response` that start with `name` and a colon.
std::vector<std::string> HeaderLines(const RawResponse& response, const std::string& name) {
  std::vector<std::string> lines;
  // The search starts at the first CRLF, which ends the status line, so the status line itself is
  // never matched. For example, with head "HTTP/1.1 503\r\nA: 1\r\nB: 2", start is 12, end is 18
  // and the line is substr(14, 4), "A: 1"; next, end is npos, substr takes "B: 2" to the end, and
  // start becomes npos, ending the loop.
  for (std::size_t start = response.head.find("\r\n"); start != std::string::npos;) {
    const std::size_t end = response.head.find("\r\n", start + 2);
    const std::string line = response.head.substr(start + 2, end - start - 2);
    // Matching is case-sensitive and needs the colon right after the name.
    if (line.starts_with(name + ":")) lines.push_back(line);
    start = end;
  }
  return lines;
}

TEST(GatewayServerTest, ABusyAnswerSaysWhenToAskAgain) {
  Gate gate;
  RunningGateway gateway([&gate](const TtsRequest& request) { return gate.Pass(request); },
                         WithQueueCapacity(1));
  const OpenAtExit open_at_exit(gate);
  const auto ask = [](RawClient& client, const std::string& text) {
    return client.Send("GET /stream/v1/tts?appkey=a&token=t&text=" + text +
                       " HTTP/1.1\r\nHost: h\r\n\r\n");
  };
  // The first is being synthesized; of the next two, one waits in the queue
  // and the other finds it full and is answered at once.
  RawClient first(gateway.port());
  ASSERT_TRUE(ask(first, "one"));
  gate.WaitForArrivals(1);
  RawClient second(gateway.port());
  RawClient third(gateway.port());
  ASSERT_TRUE(ask(second, "two"));
  ASSERT_TRUE(ask(third, "three"));
  RawClient* refused = nullptr;
  // Each 5 ms poll is short, so a client still waiting for synthesis is passed over quickly and
  // the immediate refusal is found.
  for (int i = 0; i < 1000 && refused == nullptr; ++i) {
    for (RawClient* client : {&second, &third}) {
      if (refused == nullptr && !client->Responses(1, 5ms).empty()) refused = client;
    }
  }
  ASSERT_NE(refused, nullptr) << "neither was refused";
  // Responses here counts from the start of the connection, so with 0 ms it returns the answer
  // already received.
  const RawResponse busy = refused->Responses(1, 0ms).front();
  EXPECT_EQ(busy.status, 503);
  // Exactly one Retry-After header, with the value 1.
  EXPECT_EQ(HeaderLines(busy, "Retry-After"), (std::vector<std::string>{"Retry-After: 1"}));
  EXPECT_EQ(busy.body, R"({"status":50300001,"message":"服务繁忙，请稍后再试"})");

  // The refused client asks again on the same connection once there is room;
  // answers with audio say nothing of retrying.
  gate.Open();
  RawClient& waiting = refused == &second ? third : second;
  for (RawClient* client : {&first, &waiting}) {
    const std::vector<RawResponse> answered = client->Responses(1, 10s);
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0].status, 200);
    EXPECT_TRUE(HeaderLines(answered[0], "Retry-After").empty());
  }
  // The refused connection stays open, so the same client can ask again once the queue has room.
  ASSERT_TRUE(ask(*refused, "again"));
  // The count includes the earlier 503, so again[1] is the answer to the new request.
  const std::vector<RawResponse> again = refused->Responses(2, 10s);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[1].status, 200);
  EXPECT_EQ(again[1].body, "audio:again:16000");
}

// Clients that hold a connection open without ever finishing a request.
enum class Misbehaviour {
  kStall,      // half a request, then nothing
  kDrip,       // the head one byte at a time
  kSlowloris,  // the request line, then a header line now and then, never the end
};

TEST(GatewayServerTest, SlowClientsHoldUpNobody) {
  RunningGateway gateway(Echo);
  // Fifty misbehaving connections of each kind are opened while a normal client keeps asking;
  // every normal answer must be 200 and come within 5 s.
  for (const Misbehaviour kind : {Misbehaviour::kStall, Misbehaviour::kDrip, Misbehaviour::kSlowloris}) {
    SCOPED_TRACE(static_cast<int>(kind));
    std::vector<RawClient> attackers;
    // The head lacks its final blank line, so no kind of misbehaving connection ever completes a
    // request.
    const std::string head = "GET /stream/v1/tts?appkey=a&token=t&text=x HTTP/1.1\r\nHost: h\r\n";
    for (int i = 0; i < 50; ++i) {
      attackers.emplace_back(gateway.port());
      ASSERT_TRUE(attackers.back().connected());
      // Stall sends only the first 30 bytes of the head and nothing more.
      if (kind == Misbehaviour::kStall) attackers.back().Send(head.substr(0, 30));
      if (kind == Misbehaviour::kSlowloris) attackers.back().Send(head);
    }
    // For two seconds the attackers go on while a normal client asks again
    // and again; every answer must come promptly.
    const auto end = std::chrono::steady_clock::now() + 2s;
    std::size_t sent = 0;
    int answered = 0;
    while (std::chrono::steady_clock::now() < end) {
      for (RawClient& attacker : attackers) {
        // sent indexes the head, so drip adds one byte per round and stops once the head, still
        // unfinished, has all been sent.
        if (kind == Misbehaviour::kDrip && sent < head.size()) attacker.Send(head.substr(sent, 1));
        // Each round adds a distinct header line, keeping the head growing but never ending.
        if (kind == Misbehaviour::kSlowloris) attacker.Send("X-Wait: " + std::to_string(sent) + "\r\n");
      }
      ++sent;
      const auto asked = std::chrono::steady_clock::now();
      httplib::Client client = gateway.Client();
      // Shorter timeouts than the default 20 s, so a blocked round fails within the 5 s the test
      // allows.
      client.set_read_timeout(5);
      client.set_connection_timeout(5);
      const httplib::Result result = client.Get("/stream/v1/tts?appkey=a&token=t&text=hi");
      ASSERT_TRUE(result) << "no answer";
      EXPECT_EQ(result->status, 200);
      EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
      ++answered;
      std::this_thread::sleep_for(100ms);
    }
    // Rounds take at least 100 ms each, so more than five answers in 2 s shows that the normal
    // client was not stalled.
    EXPECT_GT(answered, 5);
  }
}

TEST(GatewayServerTest, ARequestNotWholeInTimeIsAnswered408AndClosed) {
  GatewayOptions options;
  // A 300 ms limit for a whole request head makes both slow connections overrun it quickly.
  options.request_time_limit = 300ms;
  RunningGateway gateway(Echo, options);
  RawClient stalled(gateway.port());
  RawClient dripping(gateway.port());
  ASSERT_TRUE(stalled.Send("GET /stream/v1/tts?appkey=a&token=t&text=x HTTP/1.1\r\n"));
  const auto started = std::chrono::steady_clock::now();
  // The 25 bytes at 50 ms each would take about 1.25 s and still lack the blank line; a failed
  // Send means the server has already closed, which ends the loop.
  for (const char c : std::string("GET / HTTP/1.1\r\nHost: h\r\n")) {
    if (!dripping.Send(std::string(1, c))) break;
    std::this_thread::sleep_for(50ms);
  }
  for (RawClient* client : {&stalled, &dripping}) {
    // Both must get one 408 with the code 40800001 and then be closed, well within 5 s.
    EXPECT_TRUE(client->ClosedByServer(5s));
    const std::vector<RawResponse> responses = client->Responses(1, 0ms);
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].status, 408);
    EXPECT_NE(responses[0].body.find("40800001"), std::string::npos);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(GatewayServerTest, ARequestWhoseClientLeftIsNeverSynthesized) {
  Gate gate;
  std::mutex mutex;
  std::vector<std::string> synthesized;
  RunningGateway gateway([&](const TtsRequest& request) {
    {
      const std::lock_guard lock(mutex);
      // Records each text that reaches synthesis, under a lock, since synthesis does not run on
      // the test thread.
      synthesized.push_back(request.text);
    }
    return gate.Pass(request);
  });
  // The first request holds the synthesis; the second waits behind it and
  // its client gives up.
  std::future<int> first = std::async(std::launch::async, [&gateway] {
    const httplib::Result result = gateway.Client().Get("/stream/v1/tts?appkey=a&token=t&text=first");
    return result ? result->status : -1;
  });
  // With the first job held, the next request can only wait in the queue.
  gate.WaitForArrivals(1);
  {
    RawClient leaving(gateway.port());
    ASSERT_TRUE(leaving.Send(
        "GET /stream/v1/tts?appkey=a&token=t&text=abandoned HTTP/1.1\r\nHost: h\r\n\r\n"));
    // Wait until the gateway has read it: its log line comes when it goes.
    std::this_thread::sleep_for(200ms);
  }
  const std::vector<std::string> log = gateway.LogOf(1);
  ASSERT_EQ(log.size(), 1u);
  // The abandoned request is logged with 499 and chars=9, the length of abandoned, while the first
  // is still held and has no line yet.
  EXPECT_NE(log[0].find(" 499 "), std::string::npos) << log[0];
  EXPECT_NE(log[0].find("chars=9"), std::string::npos) << log[0];
  // A third request is queued in the place the abandoned one left.
  std::future<int> third = std::async(std::launch::async, [&gateway] {
    const httplib::Result result = gateway.Client().Get("/stream/v1/tts?appkey=a&token=t&text=third");
    return result ? result->status : -1;
  });
  // The pause lets the third request join the queue before the gate opens.
  std::this_thread::sleep_for(100ms);
  gate.Open();
  EXPECT_EQ(first.get(), 200);
  EXPECT_EQ(third.get(), 200);
  const std::lock_guard lock(mutex);
  // The abandoned text never reached synthesis: its queue place went to the third.
  EXPECT_EQ(synthesized, (std::vector<std::string>{"first", "third"}));
}

TEST(GatewayServerTest, BodiesAreDroppedAndTheRequestAfterThemIsRead) {
  RunningGateway gateway(Echo);
  // Bodies that look like requests: one read as such would be answered.
  const auto body_of = [](std::size_t size) {
    std::string body;
    while (body.size() < size) body += "GET /nowhere HTTP/1.1\r\n\r\n";
    body.resize(size);
    return body;
  };
  // Sizes run from one byte, through one longer than a request head may be, to the largest body
  // allowed.
  for (const std::size_t size : {std::size_t{1}, kMaxHeadSize + 5, kMaxBodySize}) {
    SCOPED_TRACE(size);
    RawClient client(gateway.port());
    ASSERT_TRUE(client.Send("POST /stream/v1/tts?appkey=a&token=t&text=x HTTP/1.1\r\nHost: h\r\n"
                            "Content-Length: " + std::to_string(size) + "\r\n\r\n"));
    const std::string body = body_of(size);
    // The body goes out in 7001-byte pieces, so it arrives split across many reads.
    for (std::size_t sent = 0; sent < body.size(); sent += 7001) {
      ASSERT_TRUE(client.Send(std::string_view(body).substr(sent, 7001)));
    }
    ASSERT_TRUE(client.Send("GET /stream/v1/tts?appkey=a&token=t&text=after HTTP/1.1\r\n"
                            "Host: h\r\nConnection: close\r\n\r\n"));
    // Connection: close on the last request makes the server close after answering it, so waiting
    // for three responses returns only what came before the close.
    EXPECT_TRUE(client.ClosedByServer(10s));
    const std::vector<RawResponse> responses = client.Responses(3, 0ms);
    ASSERT_EQ(responses.size(), 2u);
    // The POST is refused with 405, its Content-Length bytes are discarded, and the GET after them
    // is answered.
    EXPECT_EQ(responses[0].status, 405);
    EXPECT_EQ(responses[1].status, 200);
    EXPECT_EQ(responses[1].body, "audio:after:16000");
  }
}

TEST(GatewayServerTest, AClientThatStopsSendingBehindAFullBufferCostsNoProcessorTime) {
  Gate gate;
  RunningGateway gateway([&gate](const TtsRequest& request) { return gate.Pass(request); });
  const OpenAtExit open_at_exit(gate);
  std::future<int> first = std::async(std::launch::async, [&gateway] {
    const httplib::Result result = gateway.Client().Get("/stream/v1/tts?appkey=a&token=t&text=one");
    return result ? result->status : -1;
  });
  gate.WaitForArrivals(1);
  // A request that waits its turn, more bytes than the gateway reads ahead
  // of it, and the end of the stream behind them.
  RawClient client(gateway.port());
  // The second request must wait behind the held first one; after it comes a partial head four
  // times the head limit, more than the gateway reads ahead, and then the sending side is shut.
  ASSERT_TRUE(client.Send("GET /stream/v1/tts?appkey=a&token=t&text=two HTTP/1.1\r\nHost: h\r\n\r\n"
                          "GET / HTTP/1.1\r\nX-Fill: " + std::string(4 * kMaxHeadSize, 'f')));
  client.StopSending();
  std::this_thread::sleep_for(200ms);

  const std::chrono::nanoseconds before = gateway.ServingCpuTime();
  std::this_thread::sleep_for(1s);
  // The serving thread may use under 100 ms of processor time over a full second while this
  // connection sits unread.
  EXPECT_LT(gateway.ServingCpuTime() - before, 100ms);
  gate.Open();
  EXPECT_EQ(first.get(), 200);
}

TEST(GatewayServerTest, AFullGatewayMakesRoomByClosingItsIdlestConnection) {
  GatewayOptions options;
  options.max_connections = 3;
  // An idle limit of 60 s keeps the idle timeout from closing anything during the test, so closing
  // older can only be the eviction.
  options.idle_time_limit = 60s;
  options.evict_idle_after = 300ms;
  RunningGateway gateway(Echo, options);
  const auto ask = [](RawClient& client, const std::string& text) {
    if (!client.Send("GET /stream/v1/tts?appkey=a&token=t&text=" + text +
                     " HTTP/1.1\r\nHost: h\r\n\r\n")) {
      return -1;
    }
    const std::vector<RawResponse> responses = client.Responses(1, 10s);
    return responses.empty() ? -1 : responses.back().status;
  };
  // Two idle connections, the first idle longer, and one in the middle of
  // its request.
  RawClient older(gateway.port());
  ASSERT_EQ(ask(older, "a"), 200);
  RawClient newer(gateway.port());
  ASSERT_EQ(ask(newer, "b"), 200);
  RawClient busy(gateway.port());
  // busy is mid-request, having sent only its request line.
  ASSERT_TRUE(busy.Send("GET /stream/v1/tts?appkey=a&token=t&text=c HTTP/1.1\r\n"));

  httplib::Client newcomer = gateway.Client();
  newcomer.set_read_timeout(10);
  // The newcomer is the fourth connection; the gateway must close the one idle longest, older, and
  // leave busy's unfinished request alone.
  const httplib::Result result = newcomer.Get("/stream/v1/tts?appkey=a&token=t&text=d");
  ASSERT_TRUE(result) << "the newcomer was not let in";
  EXPECT_EQ(result->status, 200);
  EXPECT_TRUE(older.ClosedByServer(10s));
  // busy finishes its head after the eviction and still gets its audio.
  ASSERT_TRUE(busy.Send("Host: h\r\n\r\n"));
  const std::vector<RawResponse> finished = busy.Responses(1, 10s);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].body, "audio:c:16000");
}

TEST(GatewayServerTest, RunningOutOfDescriptorsPausesAcceptingInsteadOfSpinning) {
  RunningGateway gateway(Echo);
  // Leave the process a few descriptors above those it has open, then take
  // them all but one, which the client gets: the gateway has none to accept
  // it with.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  int highest = 0;
  // Descriptors 0 to 4095 are probed with fcntl to find the highest one open.
  for (int fd = 0; fd < 4096; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) highest = fd;
  }
  rlimit lowered = saved;
  // For example, if 10 is the highest open descriptor, the soft limit becomes 18 and the dups
  // below fill every free number under it.
  lowered.rlim_cur = static_cast<rlim_t>(highest) + 8;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> taken;
  // Duplicating stderr until dup fails takes every descriptor the lowered limit allows; one is
  // then freed for the client's socket.
  for (int fd; (fd = dup(STDERR_FILENO)) >= 0;) taken.push_back(fd);
  ASSERT_FALSE(taken.empty());
  close(taken.back());
  taken.pop_back();
  RawClient client(gateway.port());
  // The kernel completes the connection and takes the request while the gateway has no descriptor
  // left to accept it with.
  const bool connected = client.connected() &&
                         client.Send("GET /stream/v1/tts?appkey=a&token=t&text=x HTTP/1.1\r\n"
                                     "Host: h\r\n\r\n");
  std::this_thread::sleep_for(200ms);
  // While accepting is impossible, the serving thread may use under 100 ms of processor time in a
  // second.
  const std::chrono::nanoseconds before = gateway.ServingCpuTime();
  std::this_thread::sleep_for(1s);
  const std::chrono::nanoseconds used = gateway.ServingCpuTime() - before;

  // Descriptors and the limit are restored before any assertion, so a failed ASSERT cannot leave
  // the process short of descriptors.
  for (const int fd : taken) close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_TRUE(connected);
  EXPECT_LT(used, 100ms);
  // Once descriptors are free again the waiting connection is accepted and its request answered.
  const std::vector<RawResponse> responses = client.Responses(1, 10s);
  ASSERT_EQ(responses.size(), 1u);
  EXPECT_EQ(responses[0].body, "audio:x:16000");
}

}  // namespace
}  // namespace shengxia::gateway
