// One synthesis request against services that misbehave: answers that
// are not the audio they claim to be, that never end, that trickle, that
// are busy, that are no HTTP, that lead to clear text, or whose words
// would drive a terminal. Each ends in a sentence that says what happened.

#include <atomic>
#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>

#include "synthesis/synthesis_request.h"
#include "test_support/failure_text.h"
#include "test_support/fake_audio.h"
#include "test_support/loopback_server.h"
#include "test_support/scoped_temp_dir.h"
#include "test_support/scripted_server.h"
#include "test_support/self_signed_certificate.h"

namespace shengxia::synthesis {
namespace {

using shengxia::testing::Why;

using namespace std::chrono_literals;
using testing::LoopbackServer;
using testing::ScriptedConnection;
using testing::ScriptedServer;

SynthesisParameters Asking(std::string format) {
  return {.appkey = "key",
          .token = "tok",
          .text = "hi",
          .format = std::move(format),
          .sample_rate = "16000",
          .voice = "Xiaoyun",
          .volume = 50,
          .speech_rate = 0,
          .pitch_rate = 0};
}

ServiceConnection To(const std::string& gateway) {
  ServiceConnection connection;
  connection.gateway = gateway;
  return connection;
}

// A 16000 Hz WAV of `data_bytes` of samples whose header may lie about its
// block size.
std::string Wav(std::size_t data_bytes, std::uint16_t block_align = 2) {
  // Offset 32 is the low byte of the block-align field in the canonical 44-byte WAV header, so
  // this relies on AudioOf writing that layout. Only that byte is overwritten: the default 2
  // matches 16-bit mono, while the 4 used below contradicts the header's own channel count and
  // sample size.
  std::string wav = testing::AudioOf("wav", 16000, std::string(data_bytes, '\x01'));
  wav[32] = static_cast<char>(block_align);
  return wav;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every case is served as audio/mpeg whatever format was asked for, so the label never settles it
// and the client must judge the bytes. The byte counts in the expected sentences are the body
// sizes: the HTML page is 37 bytes and the JSON 19.
TEST(HostileAnswer, AnAnswerLabelledAudioMustBeAudioOfTheAskedFormat) {
  struct Case {
    const char* name;
    const char* format;
    std::string body;
    std::string said;  // the part of the sentence that says what came back
  } const cases[] = {
      {"an HTML page", "wav", "<html><body>Bad gateway</body></html>", "一个 HTML 网页（37 字节）"},
      {"JSON", "mp3", R"({"message":"quota"})", R"(JSON 文本（19 字节）：{"message":"quota"})"},
      {"nothing at all", "wav", "", "没有任何内容（0 字节）"},
      {"gzip data", "pcm", std::string("\x1F\x8B\x08\x00\x00\x00", 6), "gzip 压缩数据（6 字节）"},
      {"a WAV header alone", "wav", Wav(0), "只有 WAV 文件头，没有任何采样"},
      {"a WAV whose block size lies", "wav", Wav(8, 4),
       "WAV 文件头中的块大小（4 字节）与声道数（1）和采样位数（16）不符"},
      {"PCM of odd length", "pcm", std::string(33, '\x01'), "长度为奇数的数据（33 字节）"},
  };
  // Each case gets its own server and port, so the address checked in the message belongs to that
  // case alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    server.server().Get("/stream/v1/tts", [&c](const httplib::Request&, httplib::Response& response) {
      response.set_content(c.body, "audio/mpeg");
    });
    ASSERT_TRUE(server.Start());
    const AudioResult result = RequestSynthesis(Asking(c.format), To(server.Url("")));
    EXPECT_FALSE(result.ok());
    // Maps the asked format to the upper-case name the sentence uses; anything other than wav or
    // mp3 is taken as PCM, which covers both pcm cases.
    const std::string format = c.format == std::string("wav")   ? "WAV"
                               : c.format == std::string("mp3") ? "MP3"
                                                                : "PCM";
    EXPECT_TRUE(Contains(result.failure().message, "说它返回的是音频，但内容不是 " + format +
                                                     " 音频，而是" + c.said))
        << result.failure().message;
    EXPECT_TRUE(Contains(result.failure().message, "127.0.0.1:" + std::to_string(server.port())));
    // For the empty body, substr gives "", which every string contains, so the !c.body.empty()
    // term turns that case into false and lets it pass; for any other body the check reduces to
    // the summary not holding the body's first 8 bytes.
    EXPECT_FALSE(Contains(result.failure().summary, c.body.substr(0, 8)) && !c.body.empty())
        << "the log line never quotes the body";
  }
}

// A 200 that carries no audio and no words leaves nothing to quote, so the message falls back to
// naming the status line, "HTTP 200 OK", in a sentence of its own.
TEST(HostileAnswer, ASuccessWithoutAnyWordsNamesItsStatus) {
  LoopbackServer server;
  server.server().Get("/stream/v1/tts", [](const httplib::Request&, httplib::Response& response) {
    response.status = 200;
    response.set_content("", "text/plain");
  });
  ASSERT_TRUE(server.Start());
  const AudioResult result = RequestSynthesis(Asking("wav"), To(server.Url("")));
  EXPECT_EQ(result.failure().message, "语音服务返回 HTTP 200 OK，没有附带说明。");
}

// The voice parameter picks the script: "Recovers" is busy twice with Retry-After 0 and then
// answers audio, "Throttles" answers 429 forever, and "Later" answers 503 asking for a 100 second
// wait.
TEST(HostileAnswer, ABusyServiceIsAskedAgainUntilItAnswers) {
  std::atomic<int> requests{0};
  LoopbackServer server;
  server.server().Get("/stream/v1/tts", [&](const httplib::Request& request,
                                            httplib::Response& response) {
    // The counter is atomic because the handler may run on the server's own threads while the test
    // thread reads it.
    const int number = ++requests;
    const std::string voice = request.get_param_value("voice");
    if (voice == "Recovers" && number > 2) {
      response.set_content(Wav(2), "audio/mpeg");
      return;
    }
    response.status = voice == "Throttles" ? 429 : 503;
    // A Retry-After of "0" lets the client retry at once, which keeps the test fast; "100" asks
    // for a wait longer than the client is willing to sleep.
    response.set_header("Retry-After", voice == "Later" ? "100" : "0");
    response.set_content(R"({"message":"忙"})", "application/json");
  });
  ASSERT_TRUE(server.Start());

  SynthesisParameters parameters = Asking("wav");
  parameters.voice = "Recovers";
  const AudioResult recovered = RequestSynthesis(parameters, To(server.Url("")));
  EXPECT_TRUE(recovered.ok()) << Why(recovered);
  // exchange(0) reads the count and resets it, so each voice's count starts from zero; three here
  // means two busy answers and then the audio.
  EXPECT_EQ(requests.exchange(0), 3);

  parameters.voice = "Throttles";
  const AudioResult throttled = RequestSynthesis(parameters, To(server.Url("")));
  EXPECT_FALSE(throttled.ok());
  // Throttles never recovers, so the count shows where the client stops retrying, and the message
  // must quote the service's last body as well as the status.
  EXPECT_EQ(requests.exchange(0), 5) << "five tries at most";
  EXPECT_TRUE(Contains(throttled.failure().message, "正忙（HTTP 429），已尝试 5 次仍未成功。"))
      << throttled.failure().message;
  EXPECT_TRUE(Contains(throttled.failure().message, R"({"message":"忙"})"));

  parameters.voice = "Later";
  const AudioResult later = RequestSynthesis(parameters, To(server.Url("")));
  // Only the first request is sent, because the asked-for 100 seconds is longer than the client
  // waits; the message repeats the requested delay instead.
  EXPECT_EQ(requests.exchange(0), 1) << "a wait beyond the bound is not waited for";
  EXPECT_TRUE(Contains(later.failure().message, "正忙（HTTP 503），要求 100 秒后再试"))
      << later.failure().message;
}

// The answer has no Content-Length and sends 64 KiB chunks until Send fails, so only the client's
// size limit can end it: 1 MiB is 16 chunks. The limit is given in bytes here, but the sentence
// names it in MiB and points to the max_answer_mib setting.
TEST(HostileAnswer, AnAnswerWithoutEndStopsAtTheSizeLimit) {
  ScriptedServer server([](const std::string&, ScriptedConnection& client) {
    client.Send("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n");
    const std::string chunk(64 * 1024, '\x01');
    while (client.Send(chunk)) {
    }
  });
  ASSERT_TRUE(server.Start());
  ServiceConnection connection = To(server.Url(""));
  connection.max_answer_bytes = 1024 * 1024;
  const AudioResult result = RequestSynthesis(Asking("pcm"), connection);
  EXPECT_FALSE(result.ok());
  EXPECT_TRUE(Contains(result.failure().message, "的应答超过了 1 MiB 的上限，已停止接收"))
      << result.failure().message;
  EXPECT_TRUE(Contains(result.failure().message, "max_answer_mib"));
}

// One byte every 100 ms never leaves a gap longer than the 400 ms limit, so only the 900 ms total
// limit can end the request. Content-Length promises 9999 bytes, but only about 9 arrive in that
// time. The sentence writes 900 ms as "0.9 秒" and names the request_timeout_s setting.
TEST(HostileAnswer, ADrippingAnswerRunsOutOfTheRequestsTotalTime) {
  ScriptedServer server([](const std::string&, ScriptedConnection& client) {
    if (!client.Send("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 9999\r\n\r\n"))
      return;
    // The loop ends as soon as either a send or a pause fails, which happens once the client has
    // given up on the connection.
    while (client.Send("\x01") && client.Pause(100ms)) {
    }
  });
  ASSERT_TRUE(server.Start());
  ServiceConnection connection = To(server.Url(""));
  connection.time_limit = 400ms;
  connection.total_time_limit = 900ms;
  const AudioResult result = RequestSynthesis(Asking("pcm"), connection);
  EXPECT_FALSE(result.ok());
  EXPECT_TRUE(Contains(result.failure().message, "没能在 0.9 秒内完成应答（超过了每个请求的总时限）"))
      << result.failure().message;
  EXPECT_TRUE(Contains(result.failure().message, "request_timeout_s"));
}

// The port answers with a single greeting line, where an HTTP status line should be. The sentence
// must name the address and say the answer is not HTTP, and must not mention "scheme", which would
// send the user to look at the URL.
TEST(HostileAnswer, APortThatSpeaksSomethingElseIsNamed) {
  ScriptedServer server([](const std::string&, ScriptedConnection& client) {
    client.Send("220 mail.example.com ESMTP ready\r\n");
  });
  ASSERT_TRUE(server.Start());
  const AudioResult result = RequestSynthesis(Asking("wav"), To(server.Url("")));
  EXPECT_TRUE(Contains(result.failure().message,
                       "127.0.0.1:" + std::to_string(server.port()) + " 上的服务应答的不是 HTTP"))
      << result.failure().message;
  EXPECT_FALSE(Contains(result.failure().message, "scheme"));
}

// A single 200 KiB header line has to produce its own "too large" sentence rather than some
// generic failure to read the answer.
TEST(HostileAnswer, OversizedHeadersHaveTheirOwnSentence) {
  ScriptedServer server([](const std::string&, ScriptedConnection& client) {
    client.Send("HTTP/1.1 200 OK\r\nX-Pad: " + std::string(200 * 1024, 'a') +
                "\r\nContent-Length: 0\r\n\r\n");
  });
  ASSERT_TRUE(server.Start());
  const AudioResult result = RequestSynthesis(Asking("wav"), To(server.Url("")));
  EXPECT_TRUE(Contains(result.failure().message, "的应答头过大")) << result.failure().message;
}

// The HTTPS server uses a self-signed certificate, which insecure_tls accepts, and redirects every
// request to the same target on the plain HTTP server. The plain server's count proves the
// redirect is never followed.
TEST(HostileAnswer, AnHttpsServiceCannotRedirectToClearText) {
  LoopbackServer plain;
  std::atomic<int> plain_requests{0};
  plain.server().Get("/stream/v1/tts", [&](const httplib::Request&, httplib::Response& response) {
    ++plain_requests;
    response.set_content(Wav(2), "audio/mpeg");
  });
  ASSERT_TRUE(plain.Start());
  testing::ScopedTempDir temp;
  const auto files = testing::WriteSelfSignedCertificate(temp.path());
  ASSERT_TRUE(files.has_value());
  LoopbackServer secure(files->certificate, files->private_key);
  secure.server().Get("/stream/v1/tts", [&](const httplib::Request& request,
                                            httplib::Response& response) {
    // request.target keeps both the path and the query, and the query holds the token, so
    // following this redirect would send the token in clear text.
    response.set_redirect(plain.Url(request.target));
  });
  ASSERT_TRUE(secure.Start());
  ServiceConnection connection = To(secure.Url(""));
  connection.insecure_tls = true;
  const AudioResult result = RequestSynthesis(Asking("wav"), connection);
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(plain_requests, 0) << "the token never left in clear text";
  EXPECT_TRUE(Contains(result.failure().message, "重定向到了不加密的 http 地址 127.0.0.1:" +
                                                   std::to_string(plain.port())))
      << result.failure().message;
}

TEST(HostileAnswer, WordsThatWouldDriveATerminalAreEscaped) {
  ScriptedServer server([](const std::string&, ScriptedConnection& client) {
    // The literal is split in two so that each hex escape ends where intended; in "\x9B2J" written
    // as one literal, the escape would also swallow the hex digit 2.
    const std::string body = "bad \xE2\x80\xAE" "txt.exe \xC2\x9B" "2J";
    client.Send("HTTP/1.1 500 Oops\x1B]0;owned\x07\r\nContent-Type: text/plain\x1B[31m\r\n"
                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  });
  ASSERT_TRUE(server.Start());
  const AudioResult result = RequestSynthesis(Asking("wav"), To(server.Url("")));
  // For this 500 with text/plain, the message is exactly the escaped body, with nothing added
  // around it.
  EXPECT_EQ(result.failure().message, "bad \\u202Etxt.exe \\u009B2J");
  EXPECT_TRUE(Contains(result.failure().summary, "HTTP 500 Oops\\x1B]0;owned\\x07"))
      << result.failure().summary;
  EXPECT_TRUE(Contains(result.failure().summary, "text/plain\\x1B[31m")) << result.failure().summary;
  for (const std::string* text : {&result.failure().message, &result.failure().summary}) {
    EXPECT_FALSE(Contains(*text, "\x1B")) << *text;
    EXPECT_FALSE(Contains(*text, "\xE2\x80\xAE")) << *text;
  }
}

// The service refuses every text with the same 400 body. A 400-character text gets a hint that
// names its length and says to lower the max_text_chars setting, shown with piece_limit's value of
// 1000. The two-character "hi" gets the service's words alone.
TEST(HostileAnswer, ARefusedLongTextSuggestsLoweringThePieceLimit) {
  LoopbackServer server;
  server.server().Get("/stream/v1/tts", [](const httplib::Request& request,
                                           httplib::Response& response) {
    response.status = 400;
    response.set_content(R"({"message":"text too long"})", "application/json");
    (void)request;
  });
  ASSERT_TRUE(server.Start());
  ServiceConnection connection = To(server.Url(""));
  connection.piece_limit = 1000;
  const std::string long_text(400, 'a');
  const AudioResult refused =
      RequestSynthesisOfUtf8Text(Asking("wav"), long_text, connection);
  EXPECT_TRUE(Contains(refused.failure().message, "这段文本有 400 个字符"))
      << refused.failure().message;
  EXPECT_TRUE(Contains(refused.failure().message, "\"max_text_chars\"（现为 1000）调低"));

  const AudioResult short_text = RequestSynthesisOfUtf8Text(Asking("wav"), "hi", connection);
  EXPECT_EQ(short_text.failure().message, R"({"message":"text too long"})")
      << "a short text's refusal is the service's alone";
}

}  // namespace
}  // namespace shengxia::synthesis
