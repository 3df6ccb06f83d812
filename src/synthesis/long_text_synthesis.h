#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "audio/audio_join.h"
#include "synthesis/synthesis_request.h"

// Synthesizing a text longer than one request carries: its pieces
// (SplitText) are requested side by side, a few at a time, and their audio
// is joined in text order as it arrives. Runs on the calling thread, with
// helper threads for the requests; calls may run on several threads.
namespace shengxia::synthesis {

// Requests in flight at once.
inline constexpr std::size_t kPiecesInFlight = 3;

// Told after each piece is joined: `done` of `total` pieces.
using PieceProgress = std::function<void(std::size_t done, std::size_t total)>;

struct LongTextOutcome {
  // Set when the run failed: "第 k/n 段：" and what the service or the
  // connection said about piece k, or the joiner's sentence.
  std::optional<SynthesisFailure> failure;
  // The failure was the output file refusing the audio (a full disk), not
  // the service.
  bool write_failed = false;
  // How long the joined audio plays; nullopt when a piece could not be read.
  std::optional<double> seconds;
};

// Requests every piece of `utf8_text` (cut by SplitText at
// connection.piece_limit) with `parameters` (whose own text is not used),
// at most `in_flight` at a time, and appends their audio to `joiner` in
// text order whatever order they complete in. Once a piece fails no new
// piece is sent; pieces under way are waited for. `progress` (may be
// empty) is called on this thread. The joiner is not finished here.
LongTextOutcome SynthesizeLongText(const SynthesisParameters& parameters,
                                   std::string_view utf8_text,
                                   const ServiceConnection& connection, audio::AudioJoiner& joiner,
                                   const PieceProgress& progress,
                                   std::size_t in_flight = kPiecesInFlight);

// Whether `utf8_text` goes piece by piece: it holds more than `piece_limit`
// characters, and not only white space (a blank text goes as it is, in one
// request).
bool IsLongText(std::string_view utf8_text, std::size_t piece_limit);

// The sample rate named by a request's "sample_rate" value ("8000",
// "16000"); 16000 for anything else.
int SampleRateOf(std::string_view sample_rate);

}  // namespace shengxia::synthesis
