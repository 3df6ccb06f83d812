#pragma once

#include <chrono>
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

// The gateway's log: one line per request, written when its answer is
// queued. A line never carries the request target, so credentials and
// texts in a query (or smuggled into a path) stay out of the log. Pure
// functions: thread-safe.
namespace shengxia::gateway {

struct RequestRecord {
  std::string_view remote;  // "127.0.0.1:53422"
  std::string_view method;  // as the client sent it; empty when none was read
  std::string_view target;  // as the client sent it; only its route is logged
  int status = 0;
  std::size_t body_bytes = 0;
  std::chrono::milliseconds elapsed{0};
  // What a synthesis request asked for ("voice=Xiaoyun format=mp3
  // sample_rate=16000 chars=8"); empty for other requests.
  std::string_view summary;
};

// "/stream/v1/tts" when the target's path (up to "?") is exactly the
// synthesis path, else "other".
std::string_view RouteOf(std::string_view target);

// `text` with every byte that is a control character (below 0x20, 0x7F,
// and both bytes of the C1 controls U+0080 to U+009F), a backslash, or part
// of invalid UTF-8 written as "\xNN" with two lower-case hex digits, so
// that a client cannot break or forge a line. Valid UTF-8 otherwise stays.
std::string EscapeForLog(std::string_view text);

// "2026-12-12T21:31:10Z <remote> <method> <route> <status> <bytes>B
// <elapsed>ms[ <summary>]" for the UTC time `now`. The remote, the method
// and the summary are escaped; the remote and the method also have their
// spaces escaped, so that each stays one field, and read "-" when empty.
// No line break at the end.
std::string RequestLogLine(const RequestRecord& record, std::time_t now);

}  // namespace shengxia::gateway
