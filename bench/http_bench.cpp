// HttpRequest against a bare libcurl easy handle, in the same run, on a
// loopback server: 1,000 sequential GETs of 1 KiB and 100 of 1 MiB, one
// object (or handle) reused for all requests of a run. Also the peak memory
// of reading one 64 MiB response through ResponseBody.

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include "http/http_request.h"
#include "test_support/loopback_server.h"

namespace {

// The exact body size that the /64m route sends, and the size that PeakMemoryOf64MiBBody requires
// the read to return.
constexpr std::size_t kLargeBody = 64u << 20;

// The server and its routes are created once, on the first call. Routes are added before Start. If
// Start fails, a message is printed but the server is still returned, so each benchmark then fails
// on its own transfers.
shengxia::testing::LoopbackServer& Server() {
  static shengxia::testing::LoopbackServer server;
  static const bool started = [] {
    static const std::string small(1024, 's');
    static const std::string medium(1u << 20, 'm');
    server.server().Get("/1k", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(small, "application/octet-stream");
    });
    server.server().Get("/1m", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(medium, "application/octet-stream");
    });
    // Generated in pieces, so that the server holds no copy of the body.
    server.server().Get("/64m", [](const httplib::Request&, httplib::Response& response) {
      // The provider is called again and again for the body. Each call writes at most one shared
      // 64 KiB piece, so 64 MiB goes out as 1,024 writes of 65,536 bytes.
      response.set_content_provider(
          kLargeBody, "application/octet-stream",
          [](std::size_t, std::size_t length, httplib::DataSink& sink) {
            static const std::string piece(64 * 1024, 'x');
            sink.write(piece.data(), std::min(length, piece.size()));
            return true;
          });
    });
    return server.Start();
  }();
  if (!started) std::fputs("http_bench: the loopback server did not start\n", stderr);
  return server;
}

// libcurl write callback. Returning size * count tells libcurl that every byte was taken; any
// other value would end the transfer with an error.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

void BareLibcurl(benchmark::State& state, const char* path) {
  const std::string url = Server().Url(path);
  // One handle serves every request of the run, so its connection can be reused between requests.
  CURL* easy = curl_easy_init();
  std::string body;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  for (auto _ : state) {
    for (int i = 0; i < state.range(0); ++i) {
      // clear keeps the string's capacity, so later bodies of the same size append without
      // reallocating.
      body.clear();
      if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("transfer failed");
      benchmark::DoNotOptimize(body.data());
    }
  }
  curl_easy_cleanup(easy);
}

void OurHttpRequest(benchmark::State& state, const char* path) {
  const std::string url = Server().Url(path);
  shengxia::http::HttpRequest request;
  // The request is set up once, before the loop, and then reused by every Open/Send.
  request.Initialize();
  request.Reset();
  request.SetAutoHeaders(false);
  for (auto _ : state) {
    for (int i = 0; i < state.range(0); ++i) {
      request.Open("GET", url);
      request.Send();
      const auto body = request.ResponseBody();
      // Every route serves a non-empty body, so an empty one means the transfer failed.
      if (body.empty()) state.SkipWithError("transfer failed");
      benchmark::DoNotOptimize(body.data());
    }
  }
}

// Arg becomes state.range(0), the number of requests in one iteration: 1,000 of 1 KiB here and 100
// of 1 MiB below.
BENCHMARK_CAPTURE(BareLibcurl, 1KiB, "/1k")->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OurHttpRequest, 1KiB, "/1k")->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BareLibcurl, 1MiB, "/1m")->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OurHttpRequest, 1MiB, "/1m")->Arg(100)->Unit(benchmark::kMillisecond);

// Resident set size in bytes: "VmRSS" or the peak "VmHWM".
std::size_t StatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // A line counts only if it starts with the field. stoull skips the spaces and stops at " kB",
    // so "VmRSS:  2048 kB" gives 2048 × 1024 bytes. When no line matches, the result is 0.
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::strlen(field) + 1)) * 1024;
  }
  return 0;
}

void PeakMemoryOf64MiBBody(benchmark::State& state) {
  const std::string url = Server().Url("/64m");
  for (auto _ : state) {
    state.PauseTiming();
    // Resets the peak to the current size (Linux), so the peak below is
    // this read's own.
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::size_t before = StatusKilobytes("VmRSS:");
    state.ResumeTiming();
    std::size_t size = 0;
    {
      // The request lives in this scope, so its buffers are freed before the next iteration
      // starts.
      shengxia::http::HttpRequest request;
      request.Initialize();
      request.Reset();
      request.SetAutoHeaders(false);
      request.Open("GET", url);
      request.Send();
      size = request.ResponseBody().size();
    }
    state.PauseTiming();
    const std::size_t peak = StatusKilobytes("VmHWM:");
    if (size != kLargeBody) state.SkipWithError("the body did not arrive whole");
    // If the peak is 80 MiB above the starting size, the counter is 80 / 64 = 1.25. A peak at or
    // below the starting size counts as 0.
    state.counters["peak_over_body"] =
        static_cast<double>(peak > before ? peak - before : 0) / static_cast<double>(kLargeBody);
    state.ResumeTiming();
  }
}

BENCHMARK(PeakMemoryOf64MiBBody)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
