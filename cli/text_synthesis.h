#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cli/temporary_files.h"
#include "synthesis/long_text_synthesis.h"

// One text synthesized into a file or onto a stream, the short way (one
// request) or the long way (pieces joined), as the window does.
namespace shengxia::cli {

struct TextOutcome {
  enum class Kind { kWritten, kSynthesisFailed, kWriteFailed };
  Kind kind = Kind::kWritten;
  // For a failure: the sentence for standard error (UTF-8), the same the
  // window shows; and what is logged about it.
  std::optional<synthesis::SynthesisFailure> failure;
  std::string write_error;
  std::optional<double> seconds;  // of the audio written, when known
};

// What every text of a run shares.
struct TextRequest {
  synthesis::SynthesisParameters parameters;  // text unused
  synthesis::ServiceConnection connection;
  std::size_t in_flight = synthesis::kPiecesInFlight;  // for a long text
};

// Synthesizes UTF-8 `text` into the file at `path`. A regular file, or a
// new one, is written as a temporary file in its folder (listed in
// `temporaries` while it exists) that is renamed over it once complete: on
// failure nothing is left under `path` and a file there stays as it was.
// When `path` is a symbolic link, or a chain of them, the file at its end
// is the one replaced (created when missing) and the link stays. A device,
// a FIFO or another file that is neither regular nor a folder is written
// into directly, as SynthesizeToStream writes. A folder, or a link that
// cannot be followed, fails before any request. `progress` follows a long
// text's pieces.
TextOutcome SynthesizeToFile(std::string_view text, const TextRequest& request,
                             const std::filesystem::path& path, TemporaryFiles& temporaries,
                             const synthesis::PieceProgress& progress);

// The same onto `out`, called `name` in the sentences ("标准输出", a
// device's path). A text within one request goes straight to `out`; a long
// text is joined in a temporary file in the temporary directory first,
// since a WAV header needs the whole length, then copied. `out` is flushed,
// not closed.
TextOutcome SynthesizeToStream(std::string_view text, const TextRequest& request, std::FILE* out,
                               std::string_view name, TemporaryFiles& temporaries,
                               const synthesis::PieceProgress& progress);

}  // namespace shengxia::cli
