// A run of many short requests over connections it keeps, against a new
// connection for each request, both over HTTPS to a loopback service that
// answers at once with a little real audio:
//   - reuse: one SynthesizeRun of 200 one-sentence pieces, 3 in flight,
//     joined into a WAV file;
//   - peer: the same 200 pieces, 3 in flight from three threads taking them
//     from a shared counter, each through RequestSynthesisOfUtf8Text
//     without a pool: a fresh request object, and so a new connection and
//     TLS handshake, each time. Its audio is dropped, not joined, so the
//     joining and the file fall to the reuse side alone (in the peer's
//     favour).
// The service counts the connections it accepted. Five rounds, the two
// sides taking turns to go first; medians and the ratio printed.
// A plain program: each round is one whole run.

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/files/whole_file.h"
#include "synthesis/segment_run.h"
#include "synthesis/text_splitting.h"
#include "test_support/fake_audio.h"
#include "test_support/loopback_server.h"
#include "test_support/sample_request.h"
#include "test_support/scoped_temp_dir.h"
#include "test_support/self_signed_certificate.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace shengxia;

constexpr std::size_t kPieces = 200;
constexpr std::size_t kInFlight = 3;
constexpr int kRounds = 5;
// "第001句。": each sentence is a piece of its own at this limit.
constexpr std::size_t kSentenceCharacters = 6;

const synthesis::SegmentVoice kVoice{.voice = "Xiaoyun"};

std::string Sentences(std::size_t count) {
  std::string text;
  for (std::size_t i = 1; i <= count; ++i) {
    char sentence[32];
    std::snprintf(sentence, sizeof sentence, "第%03zu句。", i);
    text += sentence;
  }
  return text;
}

// httplib's own thread pool, counting what it is handed: one task per
// accepted socket, so the count is the connections clients opened.
class CountingQueue : public httplib::TaskQueue {
 public:
  explicit CountingQueue(std::atomic<int>& accepted)
      : pool_(CPPHTTPLIB_THREAD_POOL_COUNT), accepted_(accepted) {}
  void enqueue(std::function<void()> task) override {
    ++accepted_;
    pool_.enqueue(std::move(task));
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  httplib::ThreadPool pool_;
  std::atomic<int>& accepted_;
};

struct Counts {
  int connections = 0;   // sockets accepted
  std::size_t ports = 0;  // distinct client ports among the requests
  int requests = 0;
};

// A TLS service answering every request with audio of the asked format
// carrying the request's text.
class AudioService {
 public:
  explicit AudioService(const testing::CertificateFiles& files)
      : server_(files.certificate, files.private_key) {
    httplib::Server& server = server_.server();
    // httplib closes a connection after 5 requests unless told otherwise; a
    // production service keeps one for far longer than one run.
    server.set_keep_alive_max_count(1000);
    // httplib takes the queue over and deletes it.
    server.new_task_queue = [this] { return new CountingQueue(accepted_); };
    server.Get("/stream/v1/tts", [this](const httplib::Request& request,
                                        httplib::Response& response) {
      {
        const std::lock_guard lock(mutex_);
        ++requests_;
        ports_.insert(request.remote_port);
      }
      response.set_content(testing::AudioCarrying(request.get_param_value("text"),
                                                  request.get_param_value("format"), 16000),
                           "audio/mpeg");
    });
    started_ = server_.Start();
  }

  bool started() const { return started_; }
  std::string Url() const { return server_.Url(""); }

  // What came since the last call.
  Counts Take() {
    const std::lock_guard lock(mutex_);
    Counts counts{.connections = accepted_.exchange(0), .ports = ports_.size(), .requests = requests_};
    ports_.clear();
    requests_ = 0;
    return counts;
  }

 private:
  std::atomic<int> accepted_{0};
  std::mutex mutex_;
  std::set<int> ports_;
  int requests_ = 0;
  // Last, so that it stops before what its handlers use goes.
  testing::LoopbackServer server_;
  bool started_ = false;
};

struct Round {
  double seconds = 0;
  Counts counts;
  std::size_t request_objects = 0;
  bool ok = false;
};

Round Reuse(AudioService& service, const synthesis::ServiceConnection& connection,
            const std::string& text) {
  const testing::ScopedTempDir folder;
  synthesis::RunSettings settings;
  settings.request = testing::SampleRequest("wav", "");
  settings.connection = connection;
  settings.in_flight = kInFlight;
  settings.pool = std::make_shared<synthesis::RequestPool>();
  synthesis::FileDestination destination(folder.path() / "joined.wav");
  service.Take();
  Round round;
  const auto started = Clock::now();
  const auto run = synthesis::SynthesizeRun(synthesis::PlainTextSegments(text, kVoice), settings,
                                            destination);
  round.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  round.counts = service.Take();
  round.request_objects = settings.pool->size();
  if (run.ok()) {
    const std::optional<platform::Bytes> joined = platform::ReadWholeFile(run->file);
    round.ok = joined && testing::TextCarriedBy(*joined, "wav") == text;
  }
  return round;
}

Round NewConnections(AudioService& service, const synthesis::ServiceConnection& connection,
                     const std::vector<std::string_view>& pieces) {
  const synthesis::SynthesisParameters parameters = testing::SampleRequest("wav", "");
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> failed{0};
  service.Take();
  Round round;
  const auto started = Clock::now();
  {
    std::vector<std::jthread> workers;
    for (std::size_t i = 0; i < kInFlight; ++i) {
      workers.emplace_back([&] {
        for (std::size_t index = next++; index < pieces.size(); index = next++) {
          if (!synthesis::RequestSynthesisOfUtf8Text(parameters, pieces[index], connection)) {
            ++failed;
          }
        }
      });
    }
  }
  round.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  round.counts = service.Take();
  round.request_objects = pieces.size();
  round.ok = failed == 0;
  return round;
}

void PrintRound(const char* kind, const Round& round) {
  std::printf("  %-16s %7.3f s  %3d connections (%3zu client ports)  %3d requests  "
              "%3zu request objects%s\n",
              kind, round.seconds, round.counts.connections, round.counts.ports,
              round.counts.requests, round.request_objects, round.ok ? "" : "  FAILED");
}

template <typename Value>
Value Median(std::vector<Value> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  const testing::ScopedTempDir keys;
  const std::optional<testing::CertificateFiles> certificate =
      testing::WriteSelfSignedCertificate(keys.path());
  if (!certificate) {
    std::fputs("connection_reuse_bench: no certificate could be made\n", stderr);
    return 1;
  }
  AudioService service(*certificate);
  if (!service.started()) {
    std::fputs("connection_reuse_bench: the service did not start\n", stderr);
    return 1;
  }
  synthesis::ServiceConnection connection;
  connection.gateway = service.Url();
  connection.insecure_tls = true;
  connection.piece_limit = kSentenceCharacters;

  const std::string text = Sentences(kPieces);
  std::vector<std::string_view> pieces;
  for (const synthesis::TextPiece& piece : synthesis::SplitText(text, kSentenceCharacters)) {
    pieces.push_back(synthesis::PieceText(text, piece));
  }
  if (pieces.size() != kPieces) {
    std::fprintf(stderr, "connection_reuse_bench: the text made %zu pieces, not %zu\n",
                 pieces.size(), kPieces);
    return 1;
  }

  std::printf("%zu requests of one sentence, %zu in flight, HTTPS on loopback\n", kPieces,
              kInFlight);
  std::vector<double> reuse_seconds;
  std::vector<double> new_seconds;
  std::vector<double> ratios;
  std::vector<int> reuse_connections;
  std::vector<int> new_connections;
  bool ok = true;
  for (int number = 1; number <= kRounds; ++number) {
    std::printf("round %d\n", number);
    Round reuse;
    Round fresh;
    if (number % 2 == 1) {
      reuse = Reuse(service, connection, text);
      fresh = NewConnections(service, connection, pieces);
    } else {
      fresh = NewConnections(service, connection, pieces);
      reuse = Reuse(service, connection, text);
    }
    PrintRound("reuse (run)", reuse);
    PrintRound("new connections", fresh);
    ok = ok && reuse.ok && fresh.ok;
    reuse_seconds.push_back(reuse.seconds);
    new_seconds.push_back(fresh.seconds);
    ratios.push_back(reuse.seconds / fresh.seconds);
    reuse_connections.push_back(reuse.counts.connections);
    new_connections.push_back(fresh.counts.connections);
  }
  std::printf(
      "median of %d: reuse %.3f s over %d connections, new connections %.3f s over %d "
      "connections\nreuse / new connections: %.2f (rounds: %.2f to %.2f)%s\n",
      kRounds, Median(reuse_seconds), Median(reuse_connections), Median(new_seconds),
      Median(new_connections), Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
      *std::max_element(ratios.begin(), ratios.end()), ok ? "" : "  (SOME ROUNDS FAILED)");
  return ok ? 0 : 1;
}
