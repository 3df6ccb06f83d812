#include "synthesis/long_text_synthesis.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace shengxia::synthesis {
namespace {

// The pieces' requests and their answers, shared by the run's thread and
// the request threads. A piece may start only while fewer than `in_flight`
// pieces are started and not yet joined, so memory holds at most that many
// answers.
class PieceRequests {
 public:
  PieceRequests(std::vector<std::string_view> texts, std::size_t in_flight)
      : texts_(std::move(texts)), results_(texts_.size()), in_flight_(in_flight) {}

  // Runs on a request thread: takes pieces while it may and requests them.
  void Work(const SynthesisParameters& parameters, const ServiceConnection& connection) {
    for (;;) {
      std::size_t piece = 0;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopped_ || failed_ || CanStartNext(); });
        if (stopped_ || failed_ || next_ == texts_.size()) return;
        piece = next_++;
      }
      SynthesisResult result = RequestSynthesisOfUtf8Text(parameters, texts_[piece], connection);
      {
        const std::lock_guard lock(mutex_);
        failed_ = failed_ || !result.audio;
        results_[piece] = std::move(result);
      }
      changed_.notify_all();
    }
  }

  // Runs on the run's thread: the answer for `piece`, once it is there;
  // nullopt when the piece will never be sent (an earlier failure stopped
  // the run).
  std::optional<SynthesisResult> Take(std::size_t piece) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      return results_[piece].has_value() || (piece >= next_ && (failed_ || stopped_));
    });
    if (!results_[piece]) return std::nullopt;
    std::optional<SynthesisResult> result = std::move(results_[piece]);
    results_[piece].reset();
    return result;
  }

  // `piece` is joined: its place in flight is free.
  void Joined(std::size_t piece) {
    {
      const std::lock_guard lock(mutex_);
      joined_ = piece + 1;
    }
    changed_.notify_all();
  }

  // No piece is started from now on.
  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }

 private:
  bool CanStartNext() const { return next_ == texts_.size() || next_ < joined_ + in_flight_; }

  const std::vector<std::string_view> texts_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::optional<SynthesisResult>> results_;
  const std::size_t in_flight_;
  std::size_t next_ = 0;    // the first piece not yet started
  std::size_t joined_ = 0;  // pieces joined
  bool failed_ = false;
  bool stopped_ = false;
};

std::string PieceLead(std::size_t number, std::size_t total) {
  return "第 " + std::to_string(number) + "/" + std::to_string(total) + " 段：";
}

}  // namespace

bool IsLongText(std::string_view utf8_text, std::size_t piece_limit) {
  return CountCodePoints(utf8_text) > piece_limit && !SplitText(utf8_text, piece_limit).empty();
}

int SampleRateOf(std::string_view sample_rate) {
  int value = 0;
  const auto [end, error] =
      std::from_chars(sample_rate.data(), sample_rate.data() + sample_rate.size(), value);
  const bool whole = error == std::errc() && end == sample_rate.data() + sample_rate.size();
  return whole && value > 0 ? value : 16000;
}

LongTextOutcome SynthesizeLongText(const SynthesisParameters& parameters,
                                   std::string_view utf8_text,
                                   const ServiceConnection& connection, audio::AudioJoiner& joiner,
                                   const PieceProgress& progress, std::size_t in_flight) {
  const std::vector<TextPiece> pieces = SplitText(utf8_text, connection.piece_limit);
  std::vector<std::string_view> texts;
  texts.reserve(pieces.size());
  for (const TextPiece& piece : pieces) texts.push_back(PieceText(utf8_text, piece));
  const std::size_t total = texts.size();

  PieceRequests requests(std::move(texts), std::max<std::size_t>(1, in_flight));
  std::vector<std::jthread> workers;
  for (std::size_t i = 0; i < std::min(in_flight, total); ++i) {
    workers.emplace_back(
        [&requests, &parameters, &connection] { requests.Work(parameters, connection); });
  }

  LongTextOutcome outcome;
  outcome.seconds = 0.0;
  for (std::size_t piece = 0; piece < total && !outcome.failure; ++piece) {
    std::optional<SynthesisResult> result = requests.Take(piece);
    if (!result) break;  // not sent: an earlier failure is being reported
    if (!result->audio) {
      SynthesisFailure failure = std::move(result->failure);
      failure.message = PieceLead(piece + 1, total) + failure.message;
      failure.summary = PieceLead(piece + 1, total) + failure.summary;
      outcome.failure = std::move(failure);
      break;
    }
    const platform::Result<audio::AudioSpan> joined = joiner.Append(piece + 1, *result->audio);
    if (!joined) {
      outcome.failure = SynthesisFailure{.message = joined.failure().message,
                                         .summary = joined.failure().summary,
                                         .endpoint = ServiceEndpoint(connection.gateway)};
      outcome.write_failed = joined.failure().kind == platform::FailureKind::kWrite;
      break;
    }
    outcome.seconds = joiner.seconds();
    requests.Joined(piece);
    if (progress) progress(piece + 1, total);
  }
  requests.Stop();
  workers.clear();  // waits for the pieces under way
  if (outcome.failure) outcome.seconds.reset();
  return outcome;
}

}  // namespace shengxia::synthesis
