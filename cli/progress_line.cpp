/*
 * Sends every write to standard error through one mutex. shown_ records whether an unfinished
 * progress line is on screen, so ClearLocked can first erase it with a carriage return and
 * erase-to-end-of-line.
 */
#include "cli/progress_line.h"

#include <cstdio>

namespace shengxia::cli {

void ProgressLine::ClearLocked() {
  if (shown_) std::fputs("\r\x1b[K", stderr);
  shown_ = false;
}

void ProgressLine::Show(std::string_view text) {
  if (!enabled_) return;
  const std::lock_guard lock(mutex_);
  // After Stop, Show and Error print nothing more.
  if (stopped_) return;
  ClearLocked();
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  shown_ = true;
}

void ProgressLine::Error(std::string_view line) {
  const std::lock_guard lock(mutex_);
  if (stopped_) return;
  ClearLocked();
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void ProgressLine::Finish() {
  const std::lock_guard lock(mutex_);
  ClearLocked();
  std::fflush(stderr);
}

void ProgressLine::Stop() {
  const std::lock_guard lock(mutex_);
  ClearLocked();
  std::fflush(stderr);
  stopped_ = true;
}

}  // namespace shengxia::cli
