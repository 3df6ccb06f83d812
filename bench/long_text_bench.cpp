// A long text through the real splitting, requests and joining, against a
// loopback service that answers every piece after 50 ms:
//   - time: a 3,000-character Chinese text against the ideal
//     ceil(pieces / 3) x 50 ms of three requests in flight, with pieces the
//     size of MP3 audio and, for comparison, of 16 kHz WAV audio (whose
//     transfer and writing the ideal leaves out);
//   - memory: a 10,000-character text, the growth of this process's peak
//     resident memory during the run against the size of one piece's audio.
// A plain program: one run each, figures and ratios printed.

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "synthesis/segment_run.h"
#include "synthesis/text_splitting.h"
#include "test_support/sample_request.h"
#include "test_support/fake_audio.h"
#include "test_support/loopback_server.h"
#include "test_support/scoped_temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace shengxia;

constexpr auto kAnswerDelay = 50ms;
// What one piece of 300 characters makes, about 60 s of speech: as MP3 at
// 32 kbit/s, and as 16-bit samples at 16000 Hz.
constexpr std::size_t kMp3PieceBytes = 60 * 32000 / 8;
constexpr std::size_t kWavPieceBytes = 60 * 16000 * 2;

long ResidentKib(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
  }
  return -1;
}

// Lets the peak resident memory start again from the current one.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string ChineseText(std::size_t characters) {
  const std::string sentence = "今天天气很好，我们一起去公园散步，然后在湖边喝茶聊天。";  // 26
  std::string text;
  while (synthesis::CountCodePoints(text) + 26 <= characters) text += sentence;
  return text;
}

synthesis::SynthesisParameters Pcm() { return shengxia::testing::SampleRequest("pcm", ""); }

struct Run {
  double seconds = 0;
  std::size_t pieces = 0;
  long peak_growth_kib = 0;
  bool ok = false;
};

Run Synthesize(const std::string& gateway, const std::string& text) {
  const shengxia::testing::ScopedTempDir folder;
  synthesis::RunSettings settings;
  settings.request = Pcm();
  settings.connection.gateway = gateway;
  synthesis::FileDestination destination(folder.path() / "joined.pcm");
  const synthesis::SegmentVoice voice{.voice = "Xiaoyun"};
  Run run;
  ResetPeak();
  const long before = ResidentKib("VmRSS:");
  const auto started = Clock::now();
  const auto outcome = synthesis::SynthesizeRun(
      synthesis::PlainTextSegments(text, voice), settings, destination,
      [&run](std::size_t, std::size_t total) { run.pieces = total; });
  run.ok = outcome.ok();
  run.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  run.peak_growth_kib = ResidentKib("VmHWM:") - before;
  return run;
}


// A loopback service answering every piece after kAnswerDelay with
// `piece_bytes` bytes of samples in the asked format, served from one copy
// so that it adds nothing per request to this process's memory.
class PieceService {
 public:
  explicit PieceService(std::size_t piece_bytes) : piece_audio_(std::string(piece_bytes, '\x01')) {
    server_.server().Get("/stream/v1/tts", [this](const httplib::Request& request,
                                                  httplib::Response& response) {
      std::this_thread::sleep_for(kAnswerDelay);
      const std::string& audio = piece_audio_.For(request.get_param_value("format"),
                                                  request.get_param_value("sample_rate"));
      response.set_content_provider(
          audio.size(), "audio/mpeg",
          [&audio](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            sink.write(audio.data() + offset, std::min<std::size_t>(length, 64 * 1024));
            return true;
          });
    });
    started_ = server_.Start();
  }
  bool started() const { return started_; }
  std::string Url() const { return server_.Url(""); }

 private:
  const shengxia::testing::PrebuiltAudio piece_audio_;
  shengxia::testing::LoopbackServer server_;
  bool started_ = false;
};

void PrintTime(const char* kind, const Run& run) {
  const double ideal = std::ceil(static_cast<double>(run.pieces) / synthesis::kPiecesInFlight) *
                       std::chrono::duration<double>(kAnswerDelay).count();
  std::printf("3,000 characters, %s pieces: %zu pieces in %.3f s, ideal %.3f s: %.2f x%s\n", kind,
              run.pieces, run.seconds, ideal, run.seconds / ideal, run.ok ? "" : " (FAILED)");
}

}  // namespace

int main() {
  const PieceService mp3(kMp3PieceBytes);
  const PieceService wav(kWavPieceBytes);
  if (!mp3.started() || !wav.started()) {
    std::fputs("long_text_bench: the service did not start\n", stderr);
    return 1;
  }
  const std::string text = ChineseText(3000);
  const Run mp3_timed = Synthesize(mp3.Url(), text);
  PrintTime("MP3-size", mp3_timed);
  const Run wav_timed = Synthesize(wav.Url(), text);
  PrintTime("WAV-size", wav_timed);

  const Run big = Synthesize(wav.Url(), ChineseText(10000));
  std::printf(
      "10,000 characters: %zu pieces, result %.1f MiB; peak memory growth %.1f MiB "
      "= %.1f pieces of %.1f MiB (bound: 3 in flight + 16 MiB = %.1f MiB)%s\n",
      big.pieces, big.pieces * kWavPieceBytes / 1048576.0, big.peak_growth_kib / 1024.0,
      big.peak_growth_kib * 1024.0 / kWavPieceBytes, kWavPieceBytes / 1048576.0,
      3 * kWavPieceBytes / 1048576.0 + 16, big.ok ? "" : " (FAILED)");
  return mp3_timed.ok && wav_timed.ok && big.ok ? 0 : 1;
}
