// A run with subtitles against the same run without, both over plain HTTP
// to a loopback service that answers every request after 50 ms with 16 kHz
// WAV audio of 800 samples per character of the request's text:
//   - subtitles: a 3,000-character Chinese text as one segment per cue
//     (ScriptSegments with cues, at most 24 characters each), requested
//     three at a time, joined into out.wav, with out.srt beside it;
//   - plain: the same text as one segment, cut into pieces of at most 300
//     characters, requested three at a time and joined into out.wav.
// Each side's time is set against its ideal, ceil(requests / 3) x 50 ms:
// only the service's waits, three at a time, nothing for the transfers,
// the joining or the files. The service counts the requests and the most it
// answered at once. Five rounds, the two sides taking turns to go first;
// medians printed.
// A plain program: each round is one whole run.

#include <httplib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "synthesis/audio_destination.h"
#include "synthesis/script.h"
#include "synthesis/segment_run.h"
#include "synthesis/subtitled_destination.h"
#include "synthesis/subtitles.h"
#include "synthesis/text_splitting.h"
#include "test_support/fake_audio.h"
#include "test_support/loopback_server.h"
#include "test_support/sample_request.h"
#include "test_support/scoped_temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace shengxia;

constexpr auto kAnswerDelay = 50ms;
constexpr std::size_t kTextCharacters = 3000;
constexpr std::size_t kSamplesPerCharacter = 800;
constexpr int kSampleRate = 16000;
constexpr std::size_t kCueLimit = 24;
constexpr int kRounds = 5;

const synthesis::SegmentVoice kVoice{
    .voice = "Xiaoyun", .volume = 50, .speech_rate = 0, .pitch_rate = 0};

// Sentences of 9 to 39 characters, some with several clauses; those longer
// than a cue are cut further at their commas.
constexpr std::array<std::string_view, 14> kSentences = {
    "你今天吃过午饭了吗？",
    "春天来了，山坡上的花一夜之间都开了。",
    "这条河从城市的中央缓缓流过，两岸种满了垂柳，每到傍晚，沿岸散步的人就多了起来。",
    "真是太让人高兴了！",
    "图书馆周末照常开放，借书的时候请带好证件。",
    "他在窗前站了很久，一句话也没有说。",
    "明天的会议改到下午三点，地点不变。",
    "外面下着大雨，你出门记得带伞！",
    "我们到底还要等多久？",
    "老师把作业本一本一本地发下去，同学们翻开一看，都笑了。",
    "火车穿过长长的隧道，窗外忽然亮了起来，远处是一片金黄的稻田，风一吹就起伏不停。",
    "这道题其实并不难。",
    "奶奶每天早上都去公园打太极拳，风雨无阻，已经坚持了整整二十年。",
    "你能不能再说一遍？",
};

// The first `count` characters of UTF-8 `text`.
std::string_view FirstCharacters(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size(); ++end) {
    const bool starts_character = (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
    if (starts_character && seen++ == count) break;
  }
  return text.substr(0, end);
}

// kSentences over and over up to exactly `characters` characters; the
// last sentence is shortened to fit and ends in "。".
std::string ChineseText(std::size_t characters) {
  std::string text;
  std::size_t length = 0;
  for (std::size_t i = 0; length < characters; ++i) {
    const std::string_view sentence = kSentences[i % kSentences.size()];
    const std::size_t size = synthesis::CountCodePoints(sentence);
    const std::size_t left = characters - length;
    if (size <= left) {
      text += sentence;
      length += size;
    } else {
      text += FirstCharacters(sentence, left - 1);
      text += "。";
      length = characters;
    }
  }
  return text;
}

struct Counts {
  int requests = 0;
  int most_at_once = 0;
};

// Answers every request after kAnswerDelay with WAV audio whose length
// follows the request's text.
class AudioService {
 public:
  AudioService() {
    httplib::Server& server = server_.server();
    // httplib closes a connection after 5 requests unless told otherwise; a
    // production service keeps one for far longer than one run.
    server.set_keep_alive_max_count(1000);
    server.Get("/stream/v1/tts", [this](const httplib::Request& request,
                                        httplib::Response& response) {
      const int now = ++at_once_;
      int most = most_at_once_;
      while (now > most && !most_at_once_.compare_exchange_weak(most, now)) {
      }
      std::this_thread::sleep_for(kAnswerDelay);
      const std::size_t characters =
          synthesis::CountCodePoints(request.get_param_value("text"));
      const std::string samples(characters * kSamplesPerCharacter * 2, '\x01');
      // The service labels audio of every format so.
      response.set_content(testing::AudioOf("wav", kSampleRate, samples), "audio/mpeg");
      ++requests_;
      --at_once_;
    });
    started_ = server_.Start();
  }

  bool started() const { return started_; }
  std::string Url() const { return server_.Url(""); }

  // What came since the last call.
  Counts Take() {
    return Counts{.requests = requests_.exchange(0), .most_at_once = most_at_once_.exchange(0)};
  }

 private:
  std::atomic<int> requests_{0};
  std::atomic<int> at_once_{0};
  std::atomic<int> most_at_once_{0};
  // Last, so that it stops before what its handlers use goes.
  testing::LoopbackServer server_;
  bool started_ = false;
};

struct Round {
  double seconds = 0;
  Counts counts;
  std::size_t segments = 0;
  double audio_seconds = 0;
  bool ok = false;
  std::string trouble;  // why not ok
};

double IdealSeconds(int requests) {
  const auto batches = (static_cast<std::size_t>(requests) + synthesis::kPiecesInFlight - 1) /
                       synthesis::kPiecesInFlight;
  return static_cast<double>(batches) * std::chrono::duration<double>(kAnswerDelay).count();
}

synthesis::RunSettings Settings(const std::string& gateway) {
  synthesis::RunSettings settings;
  settings.request = testing::SampleRequest("wav", "");
  settings.request.sample_rate = std::to_string(kSampleRate);
  settings.connection.gateway = gateway;
  settings.connection.proxy = "";  // straight to loopback, whatever the environment says
  settings.in_flight = synthesis::kPiecesInFlight;
  return settings;
}

// One run of `text`, with subtitles or without, into a fresh folder.
Round Synthesize(AudioService& service, const std::string& text, bool subtitles) {
  Round round;
  const testing::ScopedTempDir folder;
  const std::filesystem::path audio_path = folder.path() / "out.wav";
  const std::filesystem::path subtitle_path = folder.path() / "out.srt";
  const synthesis::RunSettings settings = Settings(service.Url());
  service.Take();

  const auto started = Clock::now();
  const platform::Result<std::vector<synthesis::Segment>> segments = synthesis::ScriptSegments(
      text, kVoice, {.cues = subtitles, .cue_limit = kCueLimit});
  if (!segments) {
    round.trouble = "the text made no segments: " + segments.failure().message;
    return round;
  }
  synthesis::FileDestination file(audio_path);
  synthesis::SubtitledDestination subtitled(file, *segments, synthesis::SubtitleFormat::kSrt);
  synthesis::AudioDestination& destination =
      subtitles ? static_cast<synthesis::AudioDestination&>(subtitled) : file;
  const platform::Result<synthesis::RunResult> run =
      synthesis::SynthesizeRun(*segments, settings, destination);
  round.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  round.counts = service.Take();
  round.segments = segments->size();

  if (!run) {
    round.trouble = "the run failed: " + run.failure().message;
    return round;
  }
  round.audio_seconds = run->seconds;
  const double expected_seconds =
      static_cast<double>(kTextCharacters * kSamplesPerCharacter) / kSampleRate;
  if (!std::filesystem::exists(audio_path)) {
    round.trouble = "no out.wav";
  } else if (std::abs(run->seconds - expected_seconds) > 0.001) {
    round.trouble = "the audio plays " + std::to_string(run->seconds) + " s, not " +
                    std::to_string(expected_seconds) + " s";
  } else if (subtitles && !std::filesystem::exists(subtitle_path)) {
    round.trouble = "no out.srt beside out.wav";
  } else if (!subtitles && std::filesystem::exists(subtitle_path)) {
    round.trouble = "an out.srt without subtitles asked for";
  } else {
    round.ok = true;
  }
  return round;
}

void PrintRound(const char* kind, const Round& round) {
  const double ideal = IdealSeconds(round.counts.requests);
  std::printf("  %-16s %4zu segments  %4d requests (at most %d at once)  %7.3f s  "
              "ideal %6.3f s  %5.2f x%s%s\n",
              kind, round.segments, round.counts.requests, round.counts.most_at_once,
              round.seconds, ideal, round.seconds / ideal, round.ok ? "" : "  FAILED: ",
              round.trouble.c_str());
}

template <typename Value>
Value Median(std::vector<Value> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Side {
  std::vector<double> seconds;
  std::vector<double> ratios;
  std::vector<int> requests;

  void Add(const Round& round) {
    seconds.push_back(round.seconds);
    ratios.push_back(round.seconds / IdealSeconds(round.counts.requests));
    requests.push_back(round.counts.requests);
  }
  void PrintMedians(const char* kind) const {
    std::printf("  %-16s %4d requests  %7.3f s  ideal %6.3f s  %5.2f x (rounds: %.2f to %.2f)\n",
                kind, Median(requests), Median(seconds), IdealSeconds(Median(requests)),
                Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
  }
};

}  // namespace

int main() {
  AudioService service;
  if (!service.started()) {
    std::fputs("subtitle_run_bench: the service did not start\n", stderr);
    return 1;
  }
  const std::string text = ChineseText(kTextCharacters);
  if (synthesis::CountCodePoints(text) != kTextCharacters) {
    std::fprintf(stderr, "subtitle_run_bench: the text has %zu characters, not %zu\n",
                 synthesis::CountCodePoints(text), kTextCharacters);
    return 1;
  }

  std::printf("%zu characters of Chinese, %zu in flight, answers after %lld ms, plain HTTP on "
              "loopback\n",
              kTextCharacters, synthesis::kPiecesInFlight,
              static_cast<long long>(kAnswerDelay.count()));
  Side with_subtitles;
  Side plain;
  bool ok = true;
  for (int number = 1; number <= kRounds; ++number) {
    std::printf("round %d\n", number);
    Round subtitled;
    Round without;
    if (number % 2 == 1) {
      subtitled = Synthesize(service, text, true);
      without = Synthesize(service, text, false);
    } else {
      without = Synthesize(service, text, false);
      subtitled = Synthesize(service, text, true);
    }
    PrintRound("subtitles (srt)", subtitled);
    PrintRound("no subtitles", without);
    ok = ok && subtitled.ok && without.ok;
    with_subtitles.Add(subtitled);
    plain.Add(without);
  }
  std::printf("median of %d:\n", kRounds);
  with_subtitles.PrintMedians("subtitles (srt)");
  plain.PrintMedians("no subtitles");
  if (!ok) {
    std::fputs("subtitle_run_bench: some rounds failed (see above)\n", stderr);
    return 1;
  }
  return 0;
}
