// shengxia-cli against services that misbehave on purpose: it must end
// with the right exit status and a sentence that says what happened,
// stay within its memory bound, write nothing, and print nothing that
// could drive the terminal it runs in.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "test_support/fake_audio.h"
#include "test_support/loopback_server.h"
#include "test_support/scoped_temp_dir.h"
#include "test_support/scripted_server.h"
#include "test_support/test_authority.h"

namespace shengxia::cli {
namespace {

using namespace std::chrono_literals;
using shengxia::testing::LoopbackServer;
using shengxia::testing::ScopedTempDir;
using shengxia::testing::ScriptedConnection;
using shengxia::testing::ScriptedServer;

// The outcome of one run: the exit status, or -1 when the child did not exit normally or could not
// be waited for, the text it wrote to standard error, and ru_maxrss from wait4.
struct Ran {
  int status = -1;
  std::string err;
  long peak_kib = 0;  // the most memory the run held at once
};

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string FileText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), {});
}

// Runs shengxia-cli in `folder` with `arguments` after the service's
// address and credentials, standard output and error into files there.
Ran RunCli(const std::filesystem::path& folder, const std::string& gateway,
           std::vector<std::string> arguments) {
  // The gateway, credentials and -q come before the caller's arguments, so each test passes only
  // its format, output and text.
  std::vector<std::string> command = {SHENGXIA_CLI_PROGRAM, "--gateway", gateway, "--appkey",
                                      "key", "--token", "tok", "-q"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings held by command, so command must stay alive until execv.
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string out = (folder / "stdout").string();
  const std::string err = (folder / "stderr").string();
  // In the child, exit code 126 means chdir failed and 127 means execv failed, so a setup failure
  // ends the child and shows up as an unexpected status, not as a second test process.
  const pid_t child = ::fork();
  if (child == 0) {
    // After the chdir, relative output names such as "out.wav" are created inside folder, where
    // Written looks for them.
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    ::unsetenv("SHENGXIA_GATEWAY");
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  Ran ran;
  int status = 0;
  rusage usage{};
  // wait4 reaps this one child and also returns its resource use, which is where the peak memory
  // comes from.
  if (child > 0 && ::wait4(child, &status, 0, &usage) == child) {
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.peak_kib = usage.ru_maxrss;
  }
  // Read only after the child has ended, so the file holds all the child's error output.
  ran.err = FileText(folder / "stderr");
  return ran;
}

// The files in `folder` besides the run's own standard output and error.
std::vector<std::string> Written(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  // The order of the names is unspecified; callers only check that the list is empty.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != "stdout" && name != "stderr") names.push_back(name);
  }
  return names;
}

// A 16000 Hz WAV of `data_bytes` of samples.
std::string Wav(std::size_t data_bytes) {
  // Wav(0) is a header with no samples; Wav(4) carries four sample bytes.
  return shengxia::testing::AudioOf("wav", 16000, std::string(data_bytes, '\x01'));
}

// Builds a complete raw 200 response with an exact Content-Length and "Connection: close". The
// declared type can disagree with the body: Answer("audio/mpeg", "") sends "Content-Length: 0".
std::string Answer(const std::string& type, const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each case is a 200 answer whose body is no usable audio for the format asked. The run must exit
// 1, name what came back (the HTML case names its 18 bytes), and leave no output file or
// temporary.
TEST(CliHostileService, AnswersThatAreNotAudioFailAndWriteNothing) {
  struct Case {
    const char* name;
    const char* format;
    std::string answer;
    std::string said;
  } const cases[] = {
      {"an HTML page", "wav", Answer("audio/mpeg", "<html>login</html>"), "一个 HTML 网页（18 字节）"},
      {"JSON", "mp3", Answer("audio/mpeg", R"({"error":1})"), "JSON 文本（11 字节）"},
      {"nothing at all", "wav", Answer("audio/mpeg", ""), "没有任何内容（0 字节）"},
      {"gzip data", "mp3", Answer("audio/mpeg", std::string("\x1F\x8B\x08\0\0\0\0\0", 8)),
       "gzip 压缩数据（8 字节）"},
      {"a WAV header without samples", "wav", Answer("audio/mpeg", Wav(0)),
       "只有 WAV 文件头，没有任何采样"},
      {"PCM of odd length", "pcm", Answer("audio/mpeg", std::string(9, '\x01')),
       "长度为奇数的数据（9 字节）"},
      {"an empty success that is not audio", "wav", Answer("text/plain", ""),
       "语音服务返回 HTTP 200 OK，没有附带说明。"},
  };
  // Each case gets a fresh server and folder, so a file left by one case cannot affect the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler captures c by reference; the server lives only within this loop pass, which c
    // outlives.
    ScriptedServer server([&c](const std::string&, ScriptedConnection& client) {
      client.Send(c.answer);
    });
    ASSERT_TRUE(server.Start());
    const ScopedTempDir folder;
    const Ran ran = RunCli(folder.path(), server.Url(""),
                           {"-f", c.format, "-o", std::string("out.") + c.format, "你好"});
    EXPECT_EQ(ran.status, 1) << ran.err;
    EXPECT_TRUE(Contains(ran.err, c.said)) << ran.err;
    EXPECT_TRUE(Written(folder.path()).empty()) << "no file and no temporary";
  }
}

// An answer without end must neither exhaust memory nor be saved.
TEST(CliHostileService, AnEndlessAnswerStopsAtTheLimitWithinItsMemoryBound) {
  // The response has no Content-Length and sends 256 KiB chunks until a Send fails, so only the
  // client's own size limit can end it.
  ScriptedServer server([](const std::string&, ScriptedConnection& client) {
    if (!client.Send("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n")) return;
    const std::string chunk(256 * 1024, '\x01');
    while (client.Send(chunk)) {
    }
  });
  ASSERT_TRUE(server.Start());
  const ScopedTempDir folder;
  const Ran ran = RunCli(folder.path(), server.Url(""), {"-f", "pcm", "-o", "out.pcm", "你好"});
  EXPECT_EQ(ran.status, 1) << ran.err;
  EXPECT_TRUE(Contains(ran.err, "的应答超过了 64 MiB 的上限，已停止接收")) << ran.err;
  EXPECT_TRUE(Written(folder.path()).empty());
  // Measured against the program doing nothing, which the sanitizers make
  // large: the 64 MiB of the answer once, with some room for the sanitizer's
  // bookkeeping of it. An answer held twice, or without a bound, goes past.
  const Ran idle = RunCli(folder.path(), server.Url(""), {"--help"});
  // 96 * 1024 KiB is 96 MiB, which is the 64 MiB answer held once plus 32 MiB of room; holding it
  // twice would reach 128 MiB. Subtracting the --help run removes the program's baseline.
  EXPECT_LT(ran.peak_kib - idle.peak_kib, 96 * 1024)
      << "peak resident memory in KiB: " << ran.peak_kib << ", doing nothing: " << idle.peak_kib;
}

// The response promises 999 bytes but sends one every 200 ms, so it would take about 200 s.
// Because bytes keep arriving, only a limit on the request's total time ends it within the 1 s
// given.
TEST(CliHostileService, ADrippingAnswerEndsAtTheTotalTimeLimit) {
  ScriptedServer server([](const std::string&, ScriptedConnection& client) {
    if (!client.Send("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 999\r\n\r\n"))
      return;
    // The loop ends as soon as a Send or a Pause fails.
    while (client.Send("\x01") && client.Pause(200ms)) {
    }
  });
  ASSERT_TRUE(server.Start());
  const ScopedTempDir folder;
  const Ran ran =
      RunCli(folder.path(), server.Url(""), {"--timeout", "1", "-o", "out.wav", "你好"});
  EXPECT_EQ(ran.status, 1) << ran.err;
  EXPECT_TRUE(Contains(ran.err, "没能在 1 秒内完成应答（超过了每个请求的总时限）")) << ran.err;
  EXPECT_TRUE(Written(folder.path()).empty());
}

TEST(CliHostileService, ABusyServiceIsWaitedForAndThenAnswers) {
  // The count is raised by the handler inside the server and read by the test after the run.
  std::atomic<int> requests{0};
  ScriptedServer server([&](const std::string&, ScriptedConnection& client) {
    // The first two requests get 503 with "Retry-After: 0" and the third gets a WAV. The checks
    // require exit 0, a file equal to the served bytes, and exactly 3 requests, so no request
    // follows the success.
    if (++requests <= 2) {
      client.Send("HTTP/1.1 503 Service Unavailable\r\nRetry-After: 0\r\nContent-Length: 0\r\n"
                  "Connection: close\r\n\r\n");
      return;
    }
    client.Send(Answer("audio/mpeg", Wav(4)));
  });
  ASSERT_TRUE(server.Start());
  const ScopedTempDir folder;
  const Ran ran = RunCli(folder.path(), server.Url(""), {"-o", "out.wav", "你好"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(FileText(folder.path() / "out.wav"), Wav(4));
  EXPECT_EQ(requests, 3);
}

TEST(CliHostileService, APortThatSpeaksSomethingElseIsNamed) {
  ScriptedServer server([](const std::string&, ScriptedConnection& client) {
    // The port sends a POP3 greeting and no HTTP status line; the error must name the server's
    // address.
    client.Send("+OK POP3 server ready\r\n");
  });
  ASSERT_TRUE(server.Start());
  const ScopedTempDir folder;
  const Ran ran = RunCli(folder.path(), server.Url(""), {"-o", "out.wav", "你好"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_TRUE(Contains(ran.err, server.Address() + " 上的服务应答的不是 HTTP")) << ran.err;
  EXPECT_TRUE(Written(folder.path()).empty());
}

// The HTTPS service redirects to a plain HTTP listener with the same path. The run must refuse to
// follow it, so the plain listener counts no request and the token never goes there.
TEST(CliHostileService, AnHttpsServiceCannotSendTheTokenIntoClearText) {
  LoopbackServer plain;
  std::atomic<int> plain_requests{0};
  plain.server().Get("/stream/v1/tts", [&](const httplib::Request&, httplib::Response& response) {
    ++plain_requests;
    response.set_content(Wav(2), "audio/mpeg");
  });
  ASSERT_TRUE(plain.Start());
  const ScopedTempDir folder;
  const ScopedTempDir certificates;
  const auto files = shengxia::testing::WriteTestAuthority(certificates.path(), "IP:127.0.0.1");
  ASSERT_TRUE(files.has_value());
  LoopbackServer secure(files->certificate, files->private_key);
  secure.server().Get("/stream/v1/tts", [&](const httplib::Request& request,
                                            httplib::Response& response) {
    // request.target keeps the path and query, so only the scheme and port change.
    response.set_redirect(plain.Url(request.target));
  });
  ASSERT_TRUE(secure.Start());
  // The program trusts the test's authority through SSL_CERT_FILE.
  ::setenv("SSL_CERT_FILE", files->authority.c_str(), 1);
  // The variable is set before RunCli forks, so the child inherits it; it is removed afterwards so
  // later tests do not see it.
  const Ran ran = RunCli(folder.path(), "https://127.0.0.1:" + std::to_string(secure.port()),
                         {"-o", "out.wav", "你好"});
  ::unsetenv("SSL_CERT_FILE");
  EXPECT_EQ(ran.status, 1) << ran.err;
  EXPECT_TRUE(Contains(ran.err, "重定向到了不加密的 http 地址")) << ran.err;
  // Zero means the redirect was refused before any request, not after the plain service had
  // answered.
  EXPECT_EQ(plain_requests, 0);
  EXPECT_TRUE(Written(folder.path()).empty());
}

TEST(CliHostileService, NothingAServerWritesCanDriveTheTerminal) {
  ScriptedServer server([](const std::string&, ScriptedConnection& client) {
    const std::string body = "\xE2\x80\xAE" "evil \xC2\x9B" "2J";
    client.Send("HTTP/1.1 400 \x1B]0;title\x07\x1B[2J\r\nContent-Type: text/plain\r\n"
                "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                body);
  });
  ASSERT_TRUE(server.Start());
  const ScopedTempDir folder;
  const Ran ran = RunCli(folder.path(), server.Url(""), {"-o", "out.wav", "你好"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_TRUE(Contains(ran.err, "\\u202Eevil \\u009B2J")) << ran.err;
  EXPECT_FALSE(Contains(ran.err, "\x1B")) << ran.err;
  EXPECT_FALSE(Contains(ran.err, "\x07")) << ran.err;
  EXPECT_FALSE(Contains(ran.err, "\xE2\x80\xAE")) << ran.err;
  EXPECT_FALSE(Contains(ran.err, "\xC2\x9B")) << ran.err;
}

}  // namespace
}  // namespace shengxia::cli
