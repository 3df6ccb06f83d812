#include "gateway/service/log_output.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/text/utf_codec.h"

namespace shengxia::gateway {
namespace {

// `text` cut to at most `limit` bytes, never inside a UTF-8 sequence.
std::string_view CutToBytes(std::string_view text, std::size_t limit) {
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t length = std::max<std::size_t>(1, platform::Utf8SequenceLength(text, end));
    if (end + length > limit) break;
    end += length;
  }
  return text.substr(0, end);
}

// Writes `bytes` unless `fd` would make the caller wait. A pipe that polls
// writable has room for PIPE_BUF bytes, which a line with its notice stays
// under, so the write then goes through whole.
bool WriteWithoutWaiting(int fd, std::string_view bytes) {
  pollfd writable{fd, POLLOUT, 0};
  int ready = 0;
  while ((ready = ::poll(&writable, 1, 0)) < 0 && errno == EINTR) {
  }
  if (ready != 1 || (writable.revents & POLLOUT) == 0 || (writable.revents & POLLERR) != 0) {
    return false;
  }
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

void LogOutput::Write(std::string_view line) {
  const std::lock_guard lock(mutex_);
  std::string text;
  if (dropped_ > 0) {
    text.append("(").append(std::to_string(dropped_));
    text.append(" log lines dropped: the log was not read)\n");
  }
  text += CutToBytes(line, kLongestLine);
  text += '\n';
  if (WriteWithoutWaiting(fd_, text)) {
    dropped_ = 0;
  } else {
    ++dropped_;
  }
}

LogOutput& StandardErrorLog() {
  static LogOutput log(STDERR_FILENO);
  return log;
}

}  // namespace shengxia::gateway
