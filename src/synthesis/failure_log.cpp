/*
 * Builds one timestamped line from an action, an optional place and a detail, escaping each part,
 * and writes it to standard error. LogFailure reads the local time from the given clock, has
 * FailureLogLine build the line, then writes the finished line to standard error.
 */
#include "synthesis/failure_log.h"

#include <cstdio>

#include "platform/text/control_escape.h"

namespace shengxia::synthesis {
namespace {

void AppendClean(std::string& line, std::string_view part) {
  line += platform::EscapeControlCharacters(part, platform::LineBreaks::kEscape);
}

}  // namespace

std::string FailureLogLine(const platform::LocalDateTime& time, std::string_view action,
                           std::string_view where, std::string_view detail) {
  // Zero-padded fields give a 24-character stamp such as "2026-03-05 07:08:09.004 ". The 96-byte
  // buffer leaves room for wider values, and snprintf cuts the text short rather than overrunning
  // the buffer.
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", time.year, time.month,
                time.day, time.hour, time.minute, time.second, time.millisecond);
  std::string line = stamp;
  // The extra 4 bytes are the space, ": " and the line feed. Escaping can make the parts longer,
  // so this reserve is only a lower bound.
  line.reserve(line.size() + action.size() + where.size() + detail.size() + 4);
  AppendClean(line, action);
  // An empty place gives "action: detail", with no doubled space.
  if (!where.empty()) {
    line += ' ';
    AppendClean(line, where);
  }
  line += ": ";
  AppendClean(line, detail);
  line += '\n';
  return line;
}

void LogFailure(std::string_view action, std::string_view where, std::string_view detail,
                const platform::Clock& clock) {
  const std::string line =
      FailureLogLine(clock.LocalTimeWithMilliseconds(), action, where, detail);
  // One call on the locked stream: lines of concurrent runs do not mix.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace shengxia::synthesis
