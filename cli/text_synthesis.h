#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>
#include <string_view>

#include "cli/temporary_files.h"
#include "platform/failure.h"
#include "synthesis/script.h"
#include "synthesis/segment_run.h"
#include "synthesis/subtitles.h"

// One text synthesized into a file or onto a stream, along the one path the
// window takes too (synthesis::SynthesizeRun).
namespace shengxia::cli {

// The written audio, or why there is none: kWrite when the output could
// not be written (exit status 3), any other kind when the synthesis failed
// (exit status 1). The failure's sentence is the window's.
using TextOutcome = platform::Result<synthesis::RunResult>;

// What every text of a run shares.
struct TextRequest {
  synthesis::SynthesisParameters parameters;  // text and voice parameters unused: see voice
  synthesis::SegmentVoice voice;
  synthesis::ServiceConnection connection;
  std::size_t in_flight = synthesis::kPiecesInFlight;  // for a long text
  // The request objects the texts' requests share (a batch's lines too).
  std::shared_ptr<synthesis::RequestPool> pool = std::make_shared<synthesis::RequestPool>();
  // Subtitles to write beside each file, one cue a sentence of at most
  // `cue_limit` characters; none when nullopt.
  std::optional<synthesis::SubtitleFormat> subtitles;
  std::size_t cue_limit = synthesis::kDefaultCueLimit;
  // The roles of a dialogue script, and the pronunciation list (none when
  // null).
  std::vector<synthesis::ScriptRole> roles;
  std::shared_ptr<const synthesis::Lexicon> lexicon;
};

// Synthesizes UTF-8 `text` into the file at `path`. A regular file, or a
// new one, is written as a temporary file in its folder (listed in
// `temporaries` while it exists) that is renamed over it once complete: on
// failure nothing is left under `path` and a file there stays as it was.
// When `path` is a symbolic link, or a chain of them, the file at its end
// is the one replaced (created when missing) and the link stays. A device,
// a FIFO or another file that is neither regular nor a folder is written
// into directly, as SynthesizeToStream writes. A folder, or a link that
// cannot be followed, fails before any request. With subtitles asked for,
// they are written beside the file as its name with their extension, and
// renamed with it (a file that is no regular one cannot have them: kInput).
// A text with nothing to speak (pause marks only) is kInput too. `progress`
// follows the pieces.
TextOutcome SynthesizeToFile(std::string_view text, const TextRequest& request,
                             const std::filesystem::path& path, TemporaryFiles& temporaries,
                             const synthesis::PieceProgress& progress);

// The same onto `out`, called `name` in the sentences ("标准输出", a
// device's path): the audio is joined in a temporary file in the temporary
// directory first, since a WAV header needs the whole length, then copied.
// `out` is flushed, not closed.
TextOutcome SynthesizeToStream(std::string_view text, const TextRequest& request, std::FILE* out,
                               std::string_view name, TemporaryFiles& temporaries,
                               const synthesis::PieceProgress& progress);

}  // namespace shengxia::cli
