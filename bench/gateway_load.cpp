// Load on the real gateway: two clients asking without pause for 30 s (or
// the seconds given as the first argument), each request a 100-character
// Chinese text at 16000 Hz, alternately WAV and MP3. Prints requests per
// second, seconds of audio made per second, latency percentiles and the
// gateway's peak resident memory (VmHWM).
//
//   gateway_load [SECONDS]

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_support/child_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Whole-line "VmHWM:  12345 kB" of /proc/PID/status, in KiB.
long PeakResidentKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

std::string PercentEncode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const unsigned char c : text) {
    encoded += '%';
    encoded += kHex[c >> 4];
    encoded += kHex[c & 15];
  }
  return encoded;
}

std::string HundredCharacters() {
  const std::string sentence = "今天天气很好，我们一起去公园散步，然后在湖边喝茶聊天。";  // 26
  std::string text;
  for (int i = 0; i < 4; ++i) text += sentence;
  // 104 characters of three bytes each; keep 100.
  return text.substr(0, 100 * 3);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  shengxia::testing::ChildProcess gateway(
      {SHENGXIA_GATEWAY_PROGRAM, "--listen", "127.0.0.1:0", "--queue", "8"});
  const std::optional<std::string> line = gateway.WaitForLine("listening on ", 30s);
  if (!line) {
    std::fprintf(stderr, "the gateway did not start:\n%s", gateway.Output().c_str());
    return 1;
  }
  const int port = std::atoi(line->substr(line->rfind(':') + 1).c_str());
  const std::string query =
      "/stream/v1/tts?appkey=a&token=t&text=" + PercentEncode(HundredCharacters()) +
      "&sample_rate=16000&voice=Xiaoyun&volume=50&speech_rate=0&pitch_rate=0&format=";

  std::mutex mutex;
  std::vector<double> latencies_ms;
  double audio_seconds = 0;
  std::atomic<int> failures{0};
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  const auto started = Clock::now();
  std::vector<std::thread> clients;
  for (int client_index = 0; client_index < 2; ++client_index) {
    clients.emplace_back([&, client_index] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(60);
      for (int request = client_index; Clock::now() < deadline; ++request) {
        const bool wav = request % 2 == 0;
        const auto sent = Clock::now();
        const httplib::Result result = client.Get(query + (wav ? "wav" : "mp3"));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        if (!result || result->status != 200) {
          ++failures;
          continue;
        }
        // WAV: 16-bit samples after a 44-byte header; MP3: 32 kbit/s.
        const double audio =
            wav ? (result->body.size() - 44) / 2.0 / 16000.0 : result->body.size() * 8.0 / 32000.0;
        const std::lock_guard lock(mutex);
        latencies_ms.push_back(ms);
        audio_seconds += audio;
      }
    });
  }
  for (std::thread& client : clients) client.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
  const long peak_kib = PeakResidentKib(gateway.pid());

  std::sort(latencies_ms.begin(), latencies_ms.end());
  const auto percentile = [&](double p) {
    return latencies_ms.empty()
               ? 0.0
               : latencies_ms[static_cast<std::size_t>(p * (latencies_ms.size() - 1))];
  };
  std::printf("clients 2, %.1f s, %zu requests (%d failed)\n", elapsed, latencies_ms.size(),
              failures.load());
  std::printf("throughput %.2f requests/s, %.1f s of audio per second\n",
              latencies_ms.size() / elapsed, audio_seconds / elapsed);
  std::printf("latency p50 %.1f ms, p90 %.1f ms, max %.1f ms\n", percentile(0.5), percentile(0.9),
              percentile(1.0));
  std::printf("gateway peak resident memory %.1f MiB\n", peak_kib / 1024.0);
  return failures.load() == 0 ? 0 : 1;
}
