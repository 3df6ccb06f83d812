// shengxia-cli as scripts use it, against a loopback service in this
// process:
//   - a batch of 200 short texts answered after 20 ms each: requests per
//     second with -j 1, 4 and 8 against the ideal jobs / 20 ms;
//   - start-up to the first request: the time from starting the program to
//     the service seeing its request, against curl asking for the same URL
//     (median of 20 starts each).
// A plain program: figures and ratios printed.

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support/fake_audio.h"
#include "test_support/loopback_server.h"
#include "test_support/scoped_temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kBatchLines = 200;
constexpr auto kAnswerDelay = 20ms;
constexpr int kStarts = 20;

std::atomic<bool> g_delay{true};
std::atomic<Clock::rep> g_last_request{0};

// httplib listens with a queue of 5 connections; eight clients connecting
// at once overflow it, and the kernel's retransmission then stalls them for
// hundreds of milliseconds, which would be measured as the program's. The
// listening socket bound to `port` gets a deeper queue.
void DeepenListenQueue(int port) {
  for (int fd = 3; fd < 1024; ++fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    int listening = 0;
    socklen_t flag_size = sizeof listening;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
        address.sin_family == AF_INET && ntohs(address.sin_port) == port &&
        getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flag_size) == 0 && listening) {
      ::listen(fd, 128);
    }
  }
}

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double BatchRequestsPerSecond(const std::string& gateway, const std::string& folder, int jobs) {
  const auto started = Clock::now();
  const int status = Shell(std::string(SHENGXIA_CLI_PROGRAM) + " --gateway " + gateway +
                           " --appkey a --token t -q --batch " + folder + "/lines.txt -o " +
                           folder + "/out -j " + std::to_string(jobs) + " > /dev/null");
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (status != 0) std::fprintf(stderr, "cli_bench: the batch ended with status %d\n", status);
  return kBatchLines / seconds;
}

// Median time from starting `command` to the service seeing its request.
double MedianStartMs(const std::string& command) {
  std::vector<double> times;
  for (int i = 0; i < kStarts; ++i) {
    g_last_request = 0;
    const auto started = Clock::now();
    Shell(command);
    const Clock::rep seen = g_last_request.load();
    if (seen == 0) continue;
    times.push_back(std::chrono::duration<double, std::milli>(
                        Clock::time_point(Clock::duration(seen)) - started)
                        .count());
  }
  if (times.empty()) return 0;
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  // 1 KiB of samples in the asked format.
  const shengxia::testing::PrebuiltAudio audio(std::string(1024, '\x01'));
  shengxia::testing::LoopbackServer server;
  server.server().Get("/stream/v1/tts", [&audio](const httplib::Request& request,
                                                 httplib::Response& response) {
    g_last_request = Clock::now().time_since_epoch().count();
    if (g_delay) std::this_thread::sleep_for(kAnswerDelay);
    response.set_content(
        audio.For(request.get_param_value("format"), request.get_param_value("sample_rate")),
        "audio/mpeg");
  });
  if (!server.Start()) {
    std::fputs("cli_bench: the service did not start\n", stderr);
    return 1;
  }
  DeepenListenQueue(server.port());
  const std::string gateway = server.Url("");
  const shengxia::testing::ScopedTempDir folder;
  {
    std::ofstream lines(folder.path() / "lines.txt");
    for (int i = 1; i <= kBatchLines; ++i) lines << "第 " << i << " 行的短句。\n";
  }
  for (const int jobs : {1, 4, 8}) {
    const double rate = BatchRequestsPerSecond(gateway, folder.path().string(), jobs);
    const double ideal = jobs / std::chrono::duration<double>(kAnswerDelay).count();
    std::printf("batch of %d, -j %d: %.1f requests/s, ideal %.1f: %.2f of the ideal\n",
                kBatchLines, jobs, rate, ideal, rate / ideal);
  }

  g_delay = false;
  const std::string url =
      gateway + "/stream/v1/tts?appkey=a&token=t&text=%E4%BD%A0%E5%A5%BD&format=wav"
                "&sample_rate=16000&voice=Xiaoyun&volume=50&speech_rate=0&pitch_rate=0";
  const double cli_ms =
      MedianStartMs(std::string(SHENGXIA_CLI_PROGRAM) + " --gateway " + gateway +
                    " --appkey a --token t -q -o - 你好 > /dev/null");
  const double curl_ms = MedianStartMs("curl -s -o /dev/null '" + url + "'");
  std::printf("start-up to the first request: shengxia-cli %.1f ms, curl %.1f ms: %.2f x\n",
              cli_ms, curl_ms, curl_ms > 0 ? cli_ms / curl_ms : 0.0);
  return 0;
}
