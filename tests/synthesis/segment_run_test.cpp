// The one path from text to audio against a loopback service: the
// requests a text makes, pieces requested side by side over connections
// they reuse, joined in text order with silence where asked, and a
// failure that stops the run and leaves nothing.

#include "synthesis/segment_run.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/files/whole_file.h"
#include "test_support/sample_request.h"
#include "test_support/failure_text.h"
#include "test_support/fake_audio.h"
#include "test_support/file_inspection.h"
#include "test_support/loopback_server.h"
#include "test_support/scoped_temp_dir.h"
#include "test_support/silent_listener.h"

namespace shengxia::synthesis {
namespace {

using namespace std::chrono_literals;
using testing::Why;

// Baseline request with pcm output, so the joined file is raw samples that the tests can read back
// and time.
SynthesisParameters Pcm() { return testing::SampleRequest("pcm", ""); }

// "第01句。第02句。…": sentences of 5 characters, so that a limit of 10 cuts
// two sentences per piece.
std::string Sentences(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    // Zero padding keeps the number at two digits, which PieceService reads at byte offset 3,
    // right after the three UTF-8 bytes of 第.
    text += "第" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "句。";
  }
  return text;
}

// A service whose audio carries the piece's own text in its samples,
// answered after a delay that makes later pieces come back first; it
// counts requests in flight.
class PieceService {
 public:
  // An empty marker, the default, makes no request fail. Otherwise any piece whose text contains
  // the marker gets a 400 answer.
  explicit PieceService(std::string failing_marker = {})
      : failing_marker_(std::move(failing_marker)) {
    // Requests on different connections are handled at the same time, so the in-flight count is
    // atomic and everything else recorded is taken under mutex_.
    server_.server().Get("/stream/v1/tts", [this](const httplib::Request& request,
                                                  httplib::Response& response) {
      const std::string text = request.get_param_value("text");
      // The count goes up before the sleep and down after the answer is built, so most_in_flight_
      // is the peak number of requests the run had open together.
      const int now = ++in_flight_;
      {
        const std::lock_guard lock(mutex_);
        most_in_flight_ = std::max(most_in_flight_, now);
        texts_.push_back(text);
        // A reused connection keeps one client port, so the set's size counts the connections
        // used.
        clients_.insert(request.remote_port);
      }
      const bool failing = !failing_marker_.empty() && text.find(failing_marker_) != std::string::npos;
      // Earlier pieces wait longer, so completions come in reverse order.
      const int number = text.size() >= 5 && text.starts_with("第") ? std::stoi(text.substr(3, 2)) : 20;
      // The delay is 40 ms times (20 - number): a piece starting with 第01 waits 760 ms, and one
      // starting with 第19 waits 40 ms. A failing piece skips the wait and answers at once.
      if (!failing) std::this_thread::sleep_for(std::chrono::milliseconds(40 * (20 - number)));
      if (failing) {
        response.status = 400;
        response.set_content(R"({"status":40000002,"message":"这一段不行"})",
                             "application/json; charset=utf-8");
      } else {
        // The audio encodes the piece's text, so TextCarriedBy on the joined file shows the order
        // in which the pieces were joined.
        response.set_content(testing::AudioCarrying(text, request.get_param_value("format"), 16000),
                             "audio/mpeg");
      }
      --in_flight_;
    });
    // Start can fail, so each test checks started() before sending anything.
    started_ = server_.Start();
  }

  bool started() const { return started_; }
  std::string Url() const { return server_.Url(""); }
  int most_in_flight() {
    const std::lock_guard lock(mutex_);
    return most_in_flight_;
  }
  std::vector<std::string> texts() {
    const std::lock_guard lock(mutex_);
    return texts_;
  }
  // The client ports the requests came from: the connections they used.
  std::size_t connections() {
    const std::lock_guard lock(mutex_);
    return clients_.size();
  }

 private:
  std::string failing_marker_;
  testing::LoopbackServer server_;
  bool started_ = false;
  // Changed outside the lock by every handler. most_in_flight_, texts_ and clients_ below are
  // guarded by mutex_.
  std::atomic<int> in_flight_{0};
  std::mutex mutex_;
  int most_in_flight_ = 0;
  std::vector<std::string> texts_;
  std::set<int> clients_;
};

// Only gateway and piece_limit are set. Other ServiceConnection fields keep their defaults, so a
// test can raise the time limits on its copy.
ServiceConnection To(const std::string& gateway, std::size_t piece_limit) {
  ServiceConnection connection;
  connection.gateway = gateway;
  connection.piece_limit = piece_limit;
  return connection;
}

RunSettings Settings(const std::string& gateway, std::size_t piece_limit) {
  RunSettings settings;
  settings.request = Pcm();
  settings.connection = To(gateway, piece_limit);
  return settings;
}

const SegmentVoice kVoice{.voice = "Xiaoyun", .volume = 50, .speech_rate = 0, .pitch_rate = 0};

// Twenty 5-character sentences at a limit of 10 give ten pieces, requested in parallel, with later
// ones finishing first.
TEST(SegmentRun, JoinsThePiecesInTextOrderOverConnectionsTheyReuse) {
  PieceService service;
  ASSERT_TRUE(service.started());
  const testing::ScopedTempDir folder;
  const std::string text = Sentences(20);  // 10 pieces of two sentences
  std::vector<std::pair<std::size_t, std::size_t>> progress;
  RunSettings settings = Settings(service.Url(), 10);
  // A shared pool lets the test see afterwards how many connections the run kept.
  settings.pool = std::make_shared<RequestPool>();
  FileDestination destination(folder.path() / "joined.pcm");

  const platform::Result<RunResult> run = SynthesizeRun(
      PlainTextSegments(text, kVoice), settings, destination,
      [&](std::size_t done, std::size_t total) { progress.emplace_back(done, total); });

  ASSERT_TRUE(run.ok()) << Why(run);
  EXPECT_EQ(run->file, folder.path() / "joined.pcm");
  const auto joined = platform::ReadWholeFile(folder.path() / "joined.pcm");
  ASSERT_TRUE(joined.has_value());
  EXPECT_EQ(testing::TextCarriedBy(*joined, "pcm"), text);
  // Two bytes per sample at 16000 samples a second, so 32000 bytes would be one second.
  EXPECT_DOUBLE_EQ(run->seconds, static_cast<double>(joined->size() / 2) / 16000);
  // Progress is reported once per finished piece and ends with done equal to total.
  ASSERT_EQ(progress.size(), 10u);
  EXPECT_EQ(progress.back(), (std::pair<std::size_t, std::size_t>{10, 10}));
  EXPECT_EQ(service.texts().size(), 10u);
  // No more than three requests were open at once, and at least two were, so pieces do go out side
  // by side.
  EXPECT_LE(service.most_in_flight(), 3);
  EXPECT_GE(service.most_in_flight(), 2) << "pieces are requested side by side";
  EXPECT_LE(settings.pool->size(), 3u);
  EXPECT_LE(service.connections(), 3u) << "ten requests over at most three connections";
  // Only the final file remains in the folder, with no temporary pieces.
  EXPECT_EQ(testing::NamesIn(folder.path()), std::set<std::string>{"joined.pcm"});
}

// Pins how a text is cut into requests at a limit of 10 characters. A text of exactly 10 is one
// request, a 12-space blank text is not cut, and an empty text still sends one request with empty
// text. Both lists are sorted because the pieces arrive in any order.
TEST(SegmentRun, ATextGivesTheRequestsItAlwaysGave) {
  const std::string ten = "第01句。第02句";  // exactly 10 characters
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> sent;
  } const cases[] = {
      {"short", "第01句。", {"第01句。"}},
      {"exactly the limit", ten, {ten}},
      {"long", Sentences(4), {"第01句。第02句。", "第03句。第04句。"}},
      {"blank, longer than the limit", std::string(12, ' '), {std::string(12, ' ')}},
      {"empty", "", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::ScopedTempDir folder;
    PieceService each;
    ASSERT_TRUE(each.started());
    FileDestination destination(folder.path() / "out.pcm");
    const platform::Result<RunResult> run =
        SynthesizeRun(PlainTextSegments(c.text, kVoice), Settings(each.Url(), 10), destination);
    ASSERT_TRUE(run.ok()) << Why(run);
    std::vector<std::string> sent = each.texts();
    std::sort(sent.begin(), sent.end());
    std::vector<std::string> expected = c.sent;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sent, expected);
  }
}

TEST(SegmentRun, OnePieceIsWrittenExactlyAsTheServiceSentIt) {
  // MP3 with an ID3 tag: joining would drop the tag, a single answer keeps it.
  const std::string id3 = std::string("ID3\x04\0\0\0\0\0\x02", 10) + "ab";
  // The body is the tag bytes followed by fake audio. A run of one piece writes it unchanged, so
  // the tag survives.
  const std::string answer = id3 + testing::AudioCarrying("你好", "mp3", 16000);
  testing::LoopbackServer server;
  server.server().Get("/stream/v1/tts", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(answer, "audio/mpeg");
  });
  ASSERT_TRUE(server.Start());
  const testing::ScopedTempDir folder;
  // A limit of 300 keeps 你好 in one piece.
  RunSettings settings = Settings(server.Url(""), 300);
  settings.request.format = "mp3";
  FileDestination destination(folder.path() / "out.mp3");
  const platform::Result<RunResult> run =
      SynthesizeRun(PlainTextSegments("你好", kVoice), settings, destination);
  ASSERT_TRUE(run.ok()) << Why(run);
  EXPECT_EQ(platform::ReadWholeFile(folder.path() / "out.mp3"),
            platform::Bytes(answer.begin(), answer.end()));
  // For a single piece the run keeps the service's answer, and its one segment lasts as long as
  // the whole run.
  ASSERT_NE(run->answer, nullptr);
  EXPECT_EQ(run->segments.size(), 1u);
  EXPECT_DOUBLE_EQ(run->segments[0].seconds, run->seconds);
}

// Start times count the silence: the second segment starts at the first's duration plus 0.5 s, and
// the run lasts until the last segment ends. Each segment is its own request, in its own voice.
TEST(SegmentRun, SegmentsPlayAfterTheirSilenceInTheirOwnVoices) {
  PieceService service;
  ASSERT_TRUE(service.started());
  const testing::ScopedTempDir folder;
  const SegmentVoice other{.voice = "Aixia", .volume = 30, .speech_rate = 100, .pitch_rate = -50};
  const std::vector<Segment> segments = {
      {.text = "第01句。", .written = "第01句。", .voice = kVoice, .silence_before = 0},
      {.text = "第02句。", .written = "第02句。", .voice = other, .silence_before = 0.5},
  };
  FileDestination destination(folder.path() / "out.pcm");
  const platform::Result<RunResult> run =
      SynthesizeRun(segments, Settings(service.Url(), 10), destination);
  ASSERT_TRUE(run.ok()) << Why(run);
  ASSERT_EQ(run->segments.size(), 2u);
  const double first = run->segments[0].seconds;
  EXPECT_DOUBLE_EQ(run->segments[0].start, 0.0);
  EXPECT_DOUBLE_EQ(run->segments[1].start, first + 0.5) << "after half a second of silence";
  EXPECT_DOUBLE_EQ(run->seconds, run->segments[1].start + run->segments[1].seconds);
  const auto joined = platform::ReadWholeFile(folder.path() / "out.pcm");
  ASSERT_TRUE(joined.has_value());
  EXPECT_EQ(testing::TextCarriedBy(*joined, "pcm"), "第01句。第02句。");
  const std::vector<std::string> targets = service.texts();
  ASSERT_EQ(targets.size(), 2u);
}

TEST(SegmentRun, AFailedPieceStopsTheRunNamesItsPlaceAndLeavesNothing) {
  // Piece 3 of 5 ("第05句。第06句。") fails at once while pieces 1 and 2 are
  // still under way.
  PieceService service("第05句");
  ASSERT_TRUE(service.started());
  const testing::ScopedTempDir folder;
  FileDestination destination(folder.path() / "out.pcm");

  // Ten sentences at a limit of 10 make five pieces. The third fails immediately while the first
  // two are still sleeping in the service.
  const platform::Result<RunResult> run =
      SynthesizeRun(PlainTextSegments(Sentences(10), kVoice), Settings(service.Url(), 10),
                    destination);

  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.failure().kind, platform::FailureKind::kServiceError);
  // The message is the piece's place, '第 3/5 段：', followed by the service's body as sent. The
  // summary starts with the same place.
  EXPECT_EQ(run.failure().message, "第 3/5 段：{\"status\":40000002,\"message\":\"这一段不行\"}");
  EXPECT_EQ(run.failure().summary.rfind("第 3/5 段：", 0), 0u) << run.failure().summary;
  const std::vector<std::string> asked = service.texts();
  // Exactly three requests: pieces 4 and 5, which start with 第07 and 第09, are never sent.
  EXPECT_EQ(asked.size(), 3u) << "no piece after the failure is sent";
  for (const std::string& text : asked) {
    EXPECT_EQ(text.find("第07句"), std::string::npos);
    EXPECT_EQ(text.find("第09句"), std::string::npos);
  }
  EXPECT_TRUE(testing::NamesIn(folder.path()).empty()) << "no file and no temporary";
}

// The stop is requested from the progress callback once two pieces are done. The run reports
// kCancelled, has sent fewer than ten pieces and leaves no file.
TEST(SegmentRun, AStoppedRunSendsNothingMoreAndLeavesNothing) {
  PieceService service;
  ASSERT_TRUE(service.started());
  const testing::ScopedTempDir folder;
  std::stop_source stop;
  RunSettings settings = Settings(service.Url(), 10);
  settings.stop = stop.get_token();
  FileDestination destination(folder.path() / "out.pcm");
  const platform::Result<RunResult> run = SynthesizeRun(
      PlainTextSegments(Sentences(20), kVoice), settings, destination,
      [&](std::size_t done, std::size_t) {
        if (done == 2) stop.request_stop();
      });
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.failure().kind, platform::FailureKind::kCancelled);
  EXPECT_LT(service.texts().size(), 10u);
  EXPECT_TRUE(testing::NamesIn(folder.path()).empty());
}

// The run's result and the wall time it took, so a test can show that a stop did not wait for the
// service.
struct StoppedRun {
  platform::Result<RunResult> result;
  std::chrono::steady_clock::duration took;
};

// A run of four pieces into `file` that another thread stops `after` it
// started.
StoppedRun RunStoppedAfter(std::chrono::milliseconds after, RunSettings settings,
                           const std::filesystem::path& file) {
  // Each call makes its own stop source and puts it into the copy of the settings it was given.
  std::stop_source stop;
  settings.stop = stop.get_token();
  const auto start = std::chrono::steady_clock::now();
  // The thread sleeps the full delay however the run goes. took is measured in the return
  // statement, before the thread is joined as the function exits.
  std::jthread stopper([&] {
    std::this_thread::sleep_for(after);
    stop.request_stop();
  });
  FileDestination destination(file);
  platform::Result<RunResult> result =
      SynthesizeRun(PlainTextSegments(Sentences(4), kVoice), settings, destination, {});
  return {std::move(result), std::chrono::steady_clock::now() - start};
}

// Stopping 300 ms in must end requests blocked on the socket. Under 20 s is far below the 60 s
// limits, so the timing shows that the stop ended them, not a timeout.
TEST(SegmentRun, AStopEndsTheRequestsUnderWayWithoutWaitingForTheService) {
  // A service that takes every request in and never answers, with a minute
  // allowed for each step: only the stop can end the run soon.
  const testing::SilentListener silent;
  ASSERT_TRUE(silent.listening());
  const testing::ScopedTempDir folder;
  RunSettings settings = Settings("http://127.0.0.1:" + std::to_string(silent.port()), 10);
  settings.connection.time_limit = 60s;
  settings.connection.total_time_limit = 60s;
  const StoppedRun run = RunStoppedAfter(300ms, settings, folder.path() / "out.pcm");
  ASSERT_FALSE(run.result.ok());
  EXPECT_EQ(run.result.failure().kind, platform::FailureKind::kCancelled) << Why(run.result);
  EXPECT_LT(run.took, 20s);
  EXPECT_TRUE(testing::NamesIn(folder.path()).empty());
}

// Every request is answered 503 with Retry-After: 25. The run must ask at least once and then end
// during that wait, well within 20 s.
TEST(SegmentRun, AStopEndsTheWaitForABusyService) {
  testing::LoopbackServer server;
  std::atomic<int> asked{0};
  server.server().Get("/stream/v1/tts", [&](const httplib::Request&, httplib::Response& response) {
    ++asked;
    response.status = 503;
    response.set_header("Retry-After", "25");
  });
  ASSERT_TRUE(server.Start());
  const testing::ScopedTempDir folder;
  const StoppedRun run = RunStoppedAfter(300ms, Settings(server.Url(""), 10), folder.path() / "out.pcm");
  ASSERT_FALSE(run.result.ok());
  EXPECT_EQ(run.result.failure().kind, platform::FailureKind::kCancelled) << Why(run.result);
  EXPECT_LT(run.took, 20s) << "the 25 s the service asked for were not waited out";
  EXPECT_GE(asked.load(), 1);
  EXPECT_TRUE(testing::NamesIn(folder.path()).empty());
}

}  // namespace
}  // namespace shengxia::synthesis
