#include "synthesis/segment_run.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "audio/audio_duration.h"
#include "audio/audio_format.h"
#include "synthesis/text_splitting.h"

namespace shengxia::synthesis {
namespace {

using platform::Failure;
using platform::FailureKind;

// One request of the run: a piece of a segment's text.
struct Piece {
  std::size_t segment = 0;
  std::string_view text;
  bool first_of_segment = false;
  bool last_of_segment = false;
};

std::vector<Piece> PiecesOf(const std::vector<Segment>& segments, std::size_t limit) {
  std::vector<Piece> pieces;
  for (std::size_t index = 0; index < segments.size(); ++index) {
    const std::string& text = segments[index].text;
    std::vector<TextPiece> cut = SplitText(text, limit);
    // A blank text is sent as it is, in one request.
    if (cut.empty()) cut.push_back(TextPiece{0, text.size()});
    for (std::size_t k = 0; k < cut.size(); ++k) {
      pieces.push_back(Piece{.segment = index,
                             .text = PieceText(text, cut[k]),
                             .first_of_segment = k == 0,
                             .last_of_segment = k + 1 == cut.size()});
    }
  }
  return pieces;
}

SynthesisParameters ParametersFor(const RunSettings& settings, const SegmentVoice& voice) {
  SynthesisParameters parameters = settings.request;
  parameters.text.clear();
  parameters.voice = voice.voice;
  parameters.volume = voice.volume;
  parameters.speech_rate = voice.speech_rate;
  parameters.pitch_rate = voice.pitch_rate;
  return parameters;
}

// The pieces' requests and their answers, shared by the run's thread and
// the request threads. A piece may start only while fewer than `in_flight`
// pieces are started and not yet joined, so memory holds at most that many
// answers.
class PieceRequests {
 public:
  PieceRequests(const std::vector<Segment>& segments, const std::vector<Piece>& pieces,
                const RunSettings& settings, RequestPool& pool)
      : segments_(segments), pieces_(pieces), settings_(settings), pool_(pool),
        results_(pieces.size()), in_flight_(std::max<std::size_t>(1, settings.in_flight)) {}

  // Runs on a request thread: takes pieces while it may and requests them.
  void Work() {
    for (;;) {
      std::size_t index = 0;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return Ended() || CanStartNext(); });
        if (Ended() || next_ == pieces_.size()) return;
        index = next_++;
      }
      const Piece& piece = pieces_[index];
      AudioResult result = RequestSynthesisOfUtf8Text(
          ParametersFor(settings_, segments_[piece.segment].voice), piece.text,
          settings_.connection, pool_);
      {
        const std::lock_guard lock(mutex_);
        failed_ = failed_ || !result;
        results_[index].emplace(std::move(result));
      }
      changed_.notify_all();
    }
  }

  // Runs on the run's thread: the answer for piece `index`, once it is
  // there; nullopt when it will never be sent (the run ended early).
  std::optional<AudioResult> Take(std::size_t index) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return results_[index].has_value() || (index >= next_ && Ended()); });
    if (!results_[index]) return std::nullopt;
    std::optional<AudioResult> result = std::move(results_[index]);
    results_[index].reset();
    return result;
  }

  // Piece `index` is joined: its place in flight is free.
  void Joined(std::size_t index) {
    {
      const std::lock_guard lock(mutex_);
      joined_ = index + 1;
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
  bool Ended() const { return stopped_ || failed_ || settings_.stop.stop_requested(); }
  bool CanStartNext() const { return next_ == pieces_.size() || next_ < joined_ + in_flight_; }

  const std::vector<Segment>& segments_;
  const std::vector<Piece>& pieces_;
  const RunSettings& settings_;
  RequestPool& pool_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::vector<std::optional<AudioResult>> results_;
  const std::size_t in_flight_;
  std::size_t next_ = 0;    // the first piece not yet started
  std::size_t joined_ = 0;  // pieces joined
  bool failed_ = false;
  bool stopped_ = false;
};


std::string PieceLead(std::size_t number, std::size_t total) {
  return "第 " + std::to_string(number) + "/" + std::to_string(total) + " 段：";
}

// Where each segment plays, from the places of its first and last piece.
class SegmentPlaces {
 public:
  explicit SegmentPlaces(std::size_t segments) : places_(segments) {}

  void Add(const Piece& piece, const audio::AudioSpan& span) {
    audio::AudioSpan& place = places_[piece.segment];
    if (piece.first_of_segment) place.start = span.start;
    place.seconds = span.start + span.seconds - place.start;
  }
  std::vector<audio::AudioSpan> Take() { return std::move(places_); }

 private:
  std::vector<audio::AudioSpan> places_;
};

}  // namespace

int SampleRateOf(std::string_view sample_rate) {
  int value = 0;
  const auto [end, error] =
      std::from_chars(sample_rate.data(), sample_rate.data() + sample_rate.size(), value);
  const bool whole = error == std::errc() && end == sample_rate.data() + sample_rate.size();
  return whole && value > 0 ? value : 16000;
}

platform::Result<RunResult> SynthesizeRun(const std::vector<Segment>& segments,
                                          const RunSettings& settings,
                                          AudioDestination& destination,
                                          const PieceProgress& progress) {
  const std::vector<Piece> pieces = PiecesOf(segments, settings.connection.piece_limit);
  const audio::AudioFormat format =
      audio::AudioFormatNamed(settings.request.format).value_or(audio::AudioFormat::kPcm);
  const int sample_rate = SampleRateOf(settings.request.sample_rate);
  const bool verbatim = pieces.size() == 1 && segments.front().silence_before <= 0 &&
                        segments.front().silence_after <= 0;
  const std::size_t total = pieces.size();

  const std::shared_ptr<RequestPool> pool =
      settings.pool ? settings.pool : std::make_shared<RequestPool>();
  // A stop ends the requests under way too, not only the ones to come.
  const std::stop_callback interrupt(settings.stop, [&pool] { pool->Cancel(); });
  PieceRequests requests(segments, pieces, settings, *pool);
  std::vector<std::jthread> workers;
  for (std::size_t i = 0; i < std::min(std::max<std::size_t>(1, settings.in_flight), total); ++i) {
    workers.emplace_back([&requests] { requests.Work(); });
  }

  // The destination's file is made once the first audio is there, so that a
  // run failing before leaves no trace at all (not even a new folder).
  platform::AtomicFile* file = nullptr;
  std::optional<audio::AudioJoiner> joiner;
  SegmentPlaces places(segments.size());
  std::optional<Failure> failure;
  double seconds = 0;
  AudioBody answer;
  for (std::size_t index = 0; index < total && !failure; ++index) {
    std::optional<AudioResult> result = requests.Take(index);
    if (!result) {
      failure = platform::CancelledFailure();  // not sent: the run was stopped
      break;
    }
    if (!*result) {
      failure = std::move(*result).failure();
      if (total > 1) {
        failure->message.insert(0, PieceLead(index + 1, total));
        failure->summary.insert(0, PieceLead(index + 1, total));
      }
      break;
    }
    const Piece& piece = pieces[index];
    const platform::Bytes& audio = *result->value();
    if (file == nullptr) {
      platform::Result<platform::AtomicFile*> begun = destination.Begin();
      if (!begun) {
        failure = std::move(begun).failure();
        break;
      }
      file = *begun;
      joiner.emplace(format, sample_rate, *file);
    }
    if (verbatim) {
      if (!file->Append(audio)) {
        failure = destination.WriteFailed(errno);
        break;
      }
      seconds = audio::AudioSeconds(format, audio, sample_rate).value_or(0);
      places.Add(piece, audio::AudioSpan{.start = 0, .seconds = seconds});
      answer = result->value();
    } else {
      if (piece.first_of_segment && segments[piece.segment].silence_before > 0) {
        if (platform::Outcome silence =
                joiner->AppendSilence(segments[piece.segment].silence_before);
            !silence) {
          failure = destination.WriteFailed(0);
          break;
        }
      }
      platform::Result<audio::AudioSpan> joined = joiner->Append(index + 1, audio);
      if (!joined) {
        // The joiner's writes come among other calls: no error number says
        // why the file refused them.
        failure = joined.failure().kind == FailureKind::kWrite ? destination.WriteFailed(0)
                                                               : std::move(joined).failure();
        break;
      }
      places.Add(piece, *joined);
      if (piece.last_of_segment && segments[piece.segment].silence_after > 0) {
        if (platform::Outcome silence = joiner->AppendSilence(segments[piece.segment].silence_after);
            !silence) {
          failure = destination.WriteFailed(0);
          break;
        }
      }
    }
    requests.Joined(index);
    if (progress) progress(index + 1, total);
  }
  requests.Stop();
  workers.clear();  // waits for the pieces under way
  // A request the stop ended failed as aborted: the run was cancelled.
  if (settings.stop.stop_requested()) failure = platform::CancelledFailure();
  if (!failure && file == nullptr) {
    // No piece at all: nothing to write.
    platform::Result<platform::AtomicFile*> begun = destination.Begin();
    if (!begun) return std::move(begun).failure();
    file = *begun;
    joiner.emplace(format, sample_rate, *file);
  }
  if (!failure && !verbatim) {
    if (platform::Outcome finished = joiner->Finish(); !finished) {
      failure = finished.failure().kind == FailureKind::kWrite ? destination.WriteFailed(0)
                                                               : std::move(finished).failure();
    } else {
      seconds = joiner->seconds();
    }
  }
  std::vector<audio::AudioSpan> segment_places = places.Take();
  if (!failure) {
    if (platform::Outcome placed = destination.Placed(segment_places, seconds); !placed) {
      failure = std::move(placed).failure();
    }
  }
  if (failure) {
    if (file != nullptr) file->Discard();
    return *failure;
  }
  platform::Result<std::filesystem::path> completed = destination.Complete();
  if (!completed) return std::move(completed).failure();
  return RunResult{.file = std::move(*completed),
                   .seconds = seconds,
                   .segments = std::move(segment_places),
                   .answer = std::move(answer)};
}

}  // namespace shengxia::synthesis
