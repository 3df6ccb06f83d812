#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

// Where the gateway's log lines go. A log is read by whoever started the
// gateway, and a reader that stops reading (a pipe nobody empties, a
// terminal stopped with Ctrl-S) must not stop the gateway: lines that
// cannot be written at once are dropped, and counted.
namespace shengxia::gateway {

class LogOutput {
 public:
  // Writes to `fd`, which it does not own.
  explicit LogOutput(int fd) : fd_(fd) {}
  LogOutput(const LogOutput&) = delete;
  LogOutput& operator=(const LogOutput&) = delete;

  // Writes `line` and a line break, or drops it when `fd` cannot take it
  // without waiting. After drops, the next line written is preceded by
  // "(N log lines dropped: the log was not read)". A line is cut after
  // kLongestLine bytes, so that each goes in one write. Thread-safe.
  void Write(std::string_view line);

  static constexpr std::size_t kLongestLine = 2048;

 private:
  const int fd_;
  std::mutex mutex_;
  std::uint64_t dropped_ = 0;
};

// The log on standard error, shared by the whole process.
LogOutput& StandardErrorLog();

}  // namespace shengxia::gateway
