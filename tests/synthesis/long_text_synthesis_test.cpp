// A long text against a loopback service: pieces requested side by side,
// joined in text order, and a failure that stops the run.

#include "synthesis/long_text_synthesis.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/files/whole_file.h"
#include "test_support/fake_audio.h"
#include "test_support/loopback_server.h"
#include "test_support/scoped_temp_dir.h"

namespace shengxia::synthesis {
namespace {

using namespace std::chrono_literals;

// The text is left empty because SynthesizeLongText receives the long text as its own argument and
// sends each piece as the text parameter.
SynthesisParameters Pcm() {
  return {.appkey = "key",
          .token = "tok",
          .text = "",
          .format = "pcm",
          .sample_rate = "16000",
          .voice = "Xiaoyun",
          .volume = 50,
          .speech_rate = 0,
          .pitch_rate = 0};
}

// "第01句。第02句。…": sentences of 5 characters, so that a limit of 10 cuts
// two sentences per piece.
std::string Sentences(int count) {
  // The zero for numbers below 10 keeps every sentence at exactly 5 characters, "第", two digits,
  // "句" and "。", and keeps the digits at the byte offset that PieceService reads.
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += "第" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "句。";
  }
  return text;
}

// A service whose audio carries the piece's own text in its samples,
// answered after a delay that makes later pieces come back first; it
// counts requests in flight.
class PieceService {
 public:
  explicit PieceService(std::string failing_marker = {})
      : failing_marker_(std::move(failing_marker)) {
    server_.server().Get("/stream/v1/tts", [this](const httplib::Request& request,
                                                  httplib::Response& response) {
      const std::string text = request.get_param_value("text");
      // in_flight_ goes up before the work and down after it. The highest value seen, and the list
      // of texts, are kept under the mutex because the handler runs on several server threads at
      // once.
      const int now = ++in_flight_;
      {
        const std::lock_guard lock(mutex_);
        most_in_flight_ = std::max(most_in_flight_, now);
        texts_.push_back(text);
      }
      // An empty marker means no piece fails; otherwise any piece whose text contains the marker
      // is refused.
      const bool failing = !failing_marker_.empty() && text.find(failing_marker_) != std::string::npos;
      // Earlier pieces wait longer, so completions come in reverse order.
      const int number = std::stoi(text.substr(3, 2));
      // "第" takes 3 bytes in UTF-8, so bytes 3 and 4 are the two digits of the piece's first
      // sentence. With two sentences per piece, pieces 1 to 5 start with 01, 03, 05, 07 and 09,
      // and wait 760, 680, 600, 520 and 440 ms. A failing piece answers at once.
      if (!failing) std::this_thread::sleep_for(std::chrono::milliseconds(40 * (20 - number)));
      if (failing) {
        response.status = 400;
        response.set_content(R"({"status":40000002,"message":"这一段不行"})",
                             "application/json; charset=utf-8");
      } else {
        response.set_content(testing::AudioCarrying(text, request.get_param_value("format"), 16000),
                             "audio/mpeg");
      }
      --in_flight_;
    });
    // The start result is only recorded here; each test asserts started() before using the
    // service.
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

 private:
  std::string failing_marker_;
  testing::LoopbackServer server_;
  bool started_ = false;
  std::atomic<int> in_flight_{0};
  std::mutex mutex_;
  int most_in_flight_ = 0;
  std::vector<std::string> texts_;
};

ServiceConnection To(const std::string& gateway, std::size_t piece_limit) {
  ServiceConnection connection;
  connection.gateway = gateway;
  connection.piece_limit = piece_limit;
  return connection;
}

// The joiner writes into an AtomicFile that becomes joined.pcm only when Commit runs after Finish.
// Reading the carried text back out of the samples proves the pieces were joined in text order,
// even though later pieces finish first. Progress is reported as (done, total) and still counts up
// from 1 to 5.
TEST(LongTextSynthesis, JoinsThePiecesInTextOrderWhateverOrderTheyComeIn) {
  PieceService service;
  ASSERT_TRUE(service.started());
  const testing::ScopedTempDir folder;
  std::optional<platform::AtomicFile> file = platform::AtomicFile::Create(folder.path());
  ASSERT_TRUE(file.has_value());
  audio::AudioJoiner joiner(audio::AudioFormat::kPcm, 16000, *file);
  const std::string text = Sentences(10);  // 5 pieces of two sentences
  std::vector<std::pair<std::size_t, std::size_t>> progress;

  const LongTextOutcome outcome = SynthesizeLongText(
      Pcm(), text, To(service.Url(), 10), joiner,
      [&](std::size_t done, std::size_t total) { progress.emplace_back(done, total); });

  ASSERT_FALSE(outcome.failure) << outcome.failure->message;
  ASSERT_TRUE(joiner.Finish().ok());
  ASSERT_TRUE(file->Commit(folder.path() / "joined.pcm"));
  const auto joined = platform::ReadWholeFile(folder.path() / "joined.pcm");
  ASSERT_TRUE(joined.has_value());
  EXPECT_EQ(testing::TextCarriedBy(*joined, "pcm"), text);
  EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{
                          {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
  EXPECT_EQ(service.texts().size(), 5u);
  // Between 2 and 3 requests in flight shows that pieces are requested side by side and that no
  // more than three run at once.
  EXPECT_LE(service.most_in_flight(), 3);
  EXPECT_GE(service.most_in_flight(), 2) << "pieces are requested side by side";
}

// With up to three requests in flight, pieces 1 to 3 start together and piece 3 fails at once. A
// free slot could then be given to piece 4, so the request count shows the run stopped sending new
// pieces instead. An empty callback stands for no progress reporting.
TEST(LongTextSynthesis, AFailedPieceStopsTheRunAndNamesItsPlace) {
  // Piece 3 of 5 ("第05句。第06句。") fails at once while pieces 1 and 2 are
  // still under way.
  PieceService service("第05句");
  ASSERT_TRUE(service.started());
  const testing::ScopedTempDir folder;
  std::optional<platform::AtomicFile> file = platform::AtomicFile::Create(folder.path());
  ASSERT_TRUE(file.has_value());
  audio::AudioJoiner joiner(audio::AudioFormat::kPcm, 16000, *file);

  const LongTextOutcome outcome =
      SynthesizeLongText(Pcm(), Sentences(10), To(service.Url(), 10), joiner, {});

  ASSERT_TRUE(outcome.failure.has_value());
  // The failure's message is the service's own body after a prefix that gives the piece number and
  // the piece count.
  EXPECT_EQ(outcome.failure->message, "第 3/5 段：{\"status\":40000002,\"message\":\"这一段不行\"}");
  // rfind with a start position of 0 can only match at the very beginning, so comparing the result
  // with 0 tests that the summary starts with the prefix.
  EXPECT_EQ(outcome.failure->summary.rfind("第 3/5 段：", 0), 0u) << outcome.failure->summary;
  const std::vector<std::string> asked = service.texts();
  EXPECT_EQ(asked.size(), 3u) << "no piece after the failure is sent";
  for (const std::string& text : asked) {
    EXPECT_EQ(text.find("第07句"), std::string::npos);
    EXPECT_EQ(text.find("第09句"), std::string::npos);
  }
}

}  // namespace
}  // namespace shengxia::synthesis
