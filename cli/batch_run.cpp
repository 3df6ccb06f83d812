/*
 * Reads a batch file into its non-blank lines and synthesizes each line to its own zero-padded
 * numbered file in one folder, spread over worker threads. Workers take line indices from a shared
 * atomic counter and report under one mutex, which keeps the tallies, standard output and the
 * progress line in step. RunBatch waits for every worker before it writes the summary and picks
 * the exit code.
 */
#include "cli/batch_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/failure.h"
#include "platform/files/directories.h"

namespace shengxia::cli {
namespace {

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r") == std::string_view::npos;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

}  // namespace

// Every line is counted, blank ones included, so a BatchLine's number is its line in the file. A
// trailing "\n" ends the loop without adding an empty line.
std::vector<BatchLine> ReadBatchLines(std::string_view content) {
  std::vector<BatchLine> lines;
  std::size_t number = 0;
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!IsBlank(line)) lines.push_back({number, std::string(line)});
  }
  return lines;
}

// Pads to the width of the last line number: number 7, last 120 and format "wav" give "007.wav".
std::string BatchFileName(std::size_t number, std::size_t last, std::string_view format) {
  const std::string digits = std::to_string(number);
  const std::size_t width = std::to_string(last).size();
  return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits + "." +
         std::string(format);
}

int RunBatch(const std::vector<BatchLine>& lines, const TextRequest& request,
             const std::filesystem::path& folder, std::size_t jobs, bool quiet,
             TemporaryFiles& temporaries, ProgressLine& progress) {
  if (!std::filesystem::is_directory(folder)) platform::EnsureDirectory(folder);
  const auto started = std::chrono::steady_clock::now();
  // Lines arrive in increasing order, so the back one holds the largest number and sets the
  // padding width.
  const std::size_t last = lines.empty() ? 0 : lines.back().number;
  std::atomic<std::size_t> next{0};
  std::mutex mutex;  // guards the tallies below and standard output
  std::size_t finished = 0;
  double audio_seconds = 0;
  std::vector<std::size_t> failed_lines;
  bool write_failed = false;
  bool synthesis_failed = false;

  TextRequest one_at_a_time = request;
  one_at_a_time.in_flight = 1;  // the batch's lines are what runs side by side
  const auto work = [&] {
    // The fetch-increment hands each index to exactly one worker, and a worker stops once the
    // counter passes the end.
    for (std::size_t index; (index = next++) < lines.size();) {
      const BatchLine& line = lines[index];
      const std::filesystem::path path =
          folder / BatchFileName(line.number, last, request.parameters.format);
      const TextOutcome outcome = SynthesizeToFile(line.text, one_at_a_time, path, temporaries, {});
      // The lock is taken only after synthesis, so synthesis runs in parallel while the tallies
      // and output stay serialized.
      const std::lock_guard lock(mutex);
      ++finished;
      const std::string where = "第 " + std::to_string(line.number) + " 行：";
      if (outcome) {
        std::fprintf(stdout, "%s\n", path.c_str());
        std::fflush(stdout);
        audio_seconds += outcome->seconds;
      } else {
        (outcome.failure().kind == platform::FailureKind::kWrite ? write_failed
                                                                 : synthesis_failed) = true;
        failed_lines.push_back(line.number);
        progress.Error(where + outcome.failure().message);
      }
      progress.Show("已完成 " + std::to_string(finished) + "/" + std::to_string(lines.size()));
    }
  };
  std::vector<std::jthread> workers;
  // Uses min(jobs, lines) threads but at least one, so jobs of 0 still runs the batch.
  for (std::size_t i = 0; i < std::max<std::size_t>(1, std::min(jobs, lines.size())); ++i) {
    workers.emplace_back(work);
  }
  // Clearing the vector joins the jthreads, so every tally is final before the summary.
  workers.clear();
  progress.Finish();

  if (!quiet && progress.enabled()) {
    std::sort(failed_lines.begin(), failed_lines.end());
    std::string summary = "完成 " + std::to_string(lines.size() - failed_lines.size()) + " 行";
    if (!failed_lines.empty()) {
      summary += "，失败 " + std::to_string(failed_lines.size()) + " 行（第";
      for (std::size_t i = 0; i < failed_lines.size(); ++i) {
        summary += (i == 0 ? " " : "、") + std::to_string(failed_lines[i]);
      }
      summary += " 行）";
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    summary += "，音频 " + Seconds(audio_seconds) + " 秒，用时 " + Seconds(elapsed) + " 秒";
    progress.Error(summary);
  }
  // A write failure outranks a synthesis failure: 3, then 1, else 0.
  if (write_failed) return 3;
  return synthesis_failed ? 1 : 0;
}

}  // namespace shengxia::cli
