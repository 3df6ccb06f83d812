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

// Synthesizes UTF-8 `text` and writes the audio to `path` through a
// temporary file in its folder (listed in `temporaries` while it exists);
// on failure nothing is left under `path`. `progress` follows a long
// text's pieces.
TextOutcome SynthesizeToFile(std::string_view text, const TextRequest& request,
                             const std::filesystem::path& path, TemporaryFiles& temporaries,
                             const synthesis::PieceProgress& progress);

// The same onto `out` (standard output); a long text is joined in a
// temporary file first, since a WAV header needs the whole length.
TextOutcome SynthesizeToStream(std::string_view text, const TextRequest& request, std::FILE* out,
                               TemporaryFiles& temporaries,
                               const synthesis::PieceProgress& progress);

}  // namespace shengxia::cli
