#pragma once

#include <mutex>
#include <string>
#include <string_view>

// The single updating line on standard error that follows a run, and the
// error lines printed around it. Thread-safe.
namespace shengxia::cli {

class ProgressLine {
 public:
  // `enabled`: standard error is a terminal and the user did not ask for
  // quiet; otherwise only errors are printed.
  explicit ProgressLine(bool enabled) : enabled_(enabled) {}

  // Replaces the line with `text`.
  void Show(std::string_view text);
  // Prints `line` (and a line break) above the progress line.
  void Error(std::string_view line);
  // Ends the progress line: the next output starts on a line of its own.
  void Finish();
  // Ends the line for good, when the program is stopped: what the runs
  // still under way report is no longer shown.
  void Stop();
  bool enabled() const { return enabled_; }

 private:
  void ClearLocked();

  std::mutex mutex_;
  const bool enabled_;
  bool shown_ = false;
  bool stopped_ = false;
};

}  // namespace shengxia::cli
