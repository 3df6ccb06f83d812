#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

#include "audio/audio_join.h"
#include "platform/failure.h"
#include "synthesis/audio_destination.h"
#include "synthesis/request_pool.h"
#include "synthesis/request_url.h"
#include "synthesis/segment.h"
#include "synthesis/synthesis_request.h"

// The one path from a text to its audio, for the window and the command
// line alike: the segments are cut into pieces a request carries, the
// pieces are requested side by side, a few at a time, and their audio is
// joined in order, with each segment's silence before it, into the
// destination. Runs on the calling thread, with helper threads for the
// requests; several runs may go on at once.
namespace shengxia::synthesis {

// Requests in flight at once, unless the run says otherwise.
inline constexpr std::size_t kPiecesInFlight = 3;

// Told on the run's thread after each piece is joined: `done` of `total`.
using PieceProgress = std::function<void(std::size_t done, std::size_t total)>;

// What every request of a run shares.
struct RunSettings {
  // The appkey, the token, the format and the sample rate; the text and the
  // voice come from the segments.
  SynthesisParameters request;
  ServiceConnection connection;
  std::size_t in_flight = kPiecesInFlight;
  // The request objects, and so the connections, the run's requests reuse;
  // several runs (a batch's) may share one. Null: the run makes its own.
  std::shared_ptr<RequestPool> pool;
  // Once stop is requested, no further piece is sent, the requests under way
  // end at once (and so does every later one on `pool`), and the run ends
  // as kCancelled, leaving nothing.
  std::stop_token stop;
};

struct RunResult {
  std::filesystem::path file;  // where the audio is; empty for a stream
  double seconds = 0;          // how long it plays
  // Where each segment plays, from the start of its first piece to the end
  // of its last one (its silence before it not included).
  std::vector<audio::AudioSpan> segments;
  // The service's answer, when the run was one piece written as it came;
  // null otherwise.
  AudioBody answer;
};

// Synthesizes `segments` into `destination`. Each segment's text is cut
// into pieces of at most connection.piece_limit characters (SplitText; a
// text within the limit is one piece, as it is). A run of one piece and no
// silence is written exactly as the service sent it; otherwise the pieces
// are joined (audio::AudioJoiner). Once a piece fails no new piece is sent
// and nothing is left in the destination. The failure is the request's,
// after "第 k/n 段：" when the run has several pieces, or the joiner's, or
// the destination's (kWrite).
platform::Result<RunResult> SynthesizeRun(const std::vector<Segment>& segments,
                                          const RunSettings& settings,
                                          AudioDestination& destination,
                                          const PieceProgress& progress = {});

// The sample rate named by a request's "sample_rate" value ("8000",
// "16000"); 16000 for anything else.
int SampleRateOf(std::string_view sample_rate);

}  // namespace shengxia::synthesis
