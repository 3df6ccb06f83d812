// Load on the real gateway, each request a 100-character Chinese text at
// 16000 Hz, alternately WAV and MP3, asked without pause for 30 s (or the
// seconds given as the first argument) in three runs of a fresh gateway:
// two clients; two clients while 50 connections stall half-way through a
// request; eight clients against the default queue, most of them answered
// "busy". Prints requests per second, seconds of audio made per second,
// latency percentiles, the gateway's peak resident memory (VmHWM) and the
// second run against the first as ratios.
//
//   gateway_load [SECONDS]
//   SHENGXIA_GATEWAY_PROGRAM=/path/to/shengxia-gateway gateway_load [SECONDS]

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_support/child_process.h"
#include "test_support/raw_client.h"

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


struct Scenario {
  const char* name;
  int clients;
  int stalled;                     // connections kept stalled half-way through a request
  std::optional<const char*> queue;  // --queue, or the gateway's default
};

struct Outcome {
  double seconds = 0;
  std::size_t answered = 0;
  int busy = 0;  // 503
  int failed = 0;
  double audio_seconds = 0;
  double p50_ms = 0;
  double p90_ms = 0;
  double max_ms = 0;
  long peak_kib = 0;
  double throughput() const { return answered / seconds; }
};

// Keeps `count` connections open that have sent half a request and stall;
// one the gateway closes (its request time ran out) is opened again.
class StalledClients {
 public:
  StalledClients(int port, int count, Clock::time_point until) {
    if (count == 0) return;
    worker_ = std::thread([port, count, until] {
      std::vector<std::unique_ptr<shengxia::testing::RawClient>> clients;
      const auto stall = [port] {
        auto client = std::make_unique<shengxia::testing::RawClient>(port);
        client->Send("GET /stream/v1/tts?appkey=a&token=t&text=");
        return client;
      };
      for (int i = 0; i < count; ++i) clients.push_back(stall());
      while (Clock::now() < until) {
        for (auto& client : clients) {
          if (client->ClosedByServer(0ms)) client = stall();
        }
        std::this_thread::sleep_for(200ms);
      }
    });
  }
  StalledClients(const StalledClients&) = delete;
  StalledClients& operator=(const StalledClients&) = delete;
  ~StalledClients() {
    if (worker_.joinable()) worker_.join();
  }

 private:
  std::thread worker_;
};

// The gateway built with this benchmark, or the one SHENGXIA_GATEWAY_PROGRAM
// names (to measure another build of it in the same way).
std::string GatewayProgram() {
  const char* other = std::getenv("SHENGXIA_GATEWAY_PROGRAM");
  return other != nullptr && *other != '\0' ? other : SHENGXIA_GATEWAY_PROGRAM;
}

std::optional<Outcome> Run(const Scenario& scenario, int seconds) {
  std::vector<std::string> arguments = {GatewayProgram(), "--listen", "127.0.0.1:0"};
  if (scenario.queue) {
    arguments.push_back("--queue");
    arguments.push_back(*scenario.queue);
  }
  shengxia::testing::ChildProcess gateway(arguments);
  const std::optional<std::string> line = gateway.WaitForLine("listening on ", 30s);
  if (!line) {
    std::fprintf(stderr, "the gateway did not start:\n%s", gateway.Output().c_str());
    return std::nullopt;
  }
  const int port = std::atoi(line->substr(line->rfind(':') + 1).c_str());
  // The gateway logs a line per request; a pipe nobody empties would stop it.
  std::atomic<bool> measuring{true};
  std::thread drain([&gateway, &measuring] {
    while (measuring) gateway.WaitForLine("\n", 100ms);
  });
  const std::string query =
      "/stream/v1/tts?appkey=a&token=t&text=" + PercentEncode(HundredCharacters()) +
      "&sample_rate=16000&voice=Xiaoyun&volume=50&speech_rate=0&pitch_rate=0&format=";

  std::mutex mutex;
  std::vector<double> latencies_ms;
  Outcome outcome;
  std::atomic<int> busy{0};
  std::atomic<int> failed{0};
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  const StalledClients stalled(port, scenario.stalled, deadline);
  std::this_thread::sleep_for(scenario.stalled > 0 ? 500ms : 0ms);
  const auto started = Clock::now();
  std::vector<std::thread> clients;
  for (int client_index = 0; client_index < scenario.clients; ++client_index) {
    clients.emplace_back([&, client_index] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(60);
      for (int request = client_index; Clock::now() < deadline; ++request) {
        const bool wav = request % 2 == 0;
        const auto sent = Clock::now();
        const httplib::Result result = client.Get(query + (wav ? "wav" : "mp3"));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        if (result && result->status == 503) {
          ++busy;
          std::this_thread::sleep_for(10ms);
          continue;
        }
        if (!result || result->status != 200) {
          ++failed;
          continue;
        }
        // WAV: 16-bit samples after a 44-byte header; MP3: 32 kbit/s.
        const double audio =
            wav ? (result->body.size() - 44) / 2.0 / 16000.0 : result->body.size() * 8.0 / 32000.0;
        const std::lock_guard lock(mutex);
        latencies_ms.push_back(ms);
        outcome.audio_seconds += audio;
      }
    });
  }
  for (std::thread& client : clients) client.join();
  outcome.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  outcome.peak_kib = PeakResidentKib(gateway.pid());
  measuring = false;
  drain.join();
  outcome.answered = latencies_ms.size();
  outcome.busy = busy;
  outcome.failed = failed;
  std::sort(latencies_ms.begin(), latencies_ms.end());
  const auto percentile = [&](double p) {
    return latencies_ms.empty()
               ? 0.0
               : latencies_ms[static_cast<std::size_t>(p * (latencies_ms.size() - 1))];
  };
  outcome.p50_ms = percentile(0.5);
  outcome.p90_ms = percentile(0.9);
  outcome.max_ms = percentile(1.0);
  return outcome;
}

void Print(const Scenario& scenario, const Outcome& outcome) {
  std::printf("%s: %.1f s, %zu answered, %d busy (503), %d failed\n", scenario.name,
              outcome.seconds, outcome.answered, outcome.busy, outcome.failed);
  std::printf("  throughput %.2f requests/s, %.1f s of audio per second\n", outcome.throughput(),
              outcome.audio_seconds / outcome.seconds);
  std::printf("  latency p50 %.1f ms, p90 %.1f ms, max %.1f ms\n", outcome.p50_ms, outcome.p90_ms,
              outcome.max_ms);
  std::printf("  gateway peak resident memory %.1f MiB\n", outcome.peak_kib / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const Scenario plain{"2 clients", 2, 0, "8"};
  const Scenario with_stalled{"2 clients, 50 stalled connections", 2, 50, "8"};
  const Scenario crowded{"8 clients, default queue", 8, 0, std::nullopt};
  const std::optional<Outcome> base = Run(plain, seconds);
  if (!base) return 1;
  Print(plain, *base);
  const std::optional<Outcome> stalled = Run(with_stalled, seconds);
  if (!stalled) return 1;
  Print(with_stalled, *stalled);
  std::printf("  with stalled / without: throughput %.2f x, p90 latency %.2f x\n",
              stalled->throughput() / base->throughput(), stalled->p90_ms / base->p90_ms);
  const std::optional<Outcome> busy = Run(crowded, seconds);
  if (!busy) return 1;
  Print(crowded, *busy);
  return base->failed + stalled->failed + busy->failed == 0 ? 0 : 1;
}
