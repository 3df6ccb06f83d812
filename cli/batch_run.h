#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cli/progress_line.h"
#include "cli/temporary_files.h"
#include "cli/text_synthesis.h"

// A batch: one text per non-empty line of a file, each into a file of its
// own named by its line number.
namespace shengxia::cli {

struct BatchLine {
  std::size_t number = 0;  // 1-based line number in the file
  std::string text;        // UTF-8, without its line break

  friend bool operator==(const BatchLine&, const BatchLine&) = default;
};

// The texts of `content`: every line that holds more than white space,
// without its line break (LF or CR LF). Pure.
std::vector<BatchLine> ReadBatchLines(std::string_view content);

// "<number>.<format>", the number zero-padded to the digits of `last`. Pure.
std::string BatchFileName(std::size_t number, std::size_t last, std::string_view format);

// Synthesizes every line into `folder` (created when missing), at most
// `jobs` lines at a time, printing each written path on standard output,
// each failure (with its line number) on standard error, and a summary
// unless quiet. The exit status: 0 all written, 3 when a file could not be
// written, else 1 when a synthesis failed.
int RunBatch(const std::vector<BatchLine>& lines, const TextRequest& request,
             const std::filesystem::path& folder, std::size_t jobs, bool quiet,
             TemporaryFiles& temporaries, ProgressLine& progress);

}  // namespace shengxia::cli
