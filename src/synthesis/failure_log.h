#pragma once

#include <string>
#include <string_view>

#include "platform/clock/clock.h"

// Failures the user was shown, written as one line each to standard error
// so that they can be pasted into a bug report. Callers pass only what
// may be shown to anyone: never the credentials, the text or a response
// body.
namespace shengxia::synthesis {

// "2026-12-12 21:31:10.123 <action> <where>: <detail>" followed by a line
// feed. Control characters and bidirectional overrides in the parts are
// written as visible escapes ("\x0A", "\u202E"), so a line stays one line
// and cannot drive the terminal that shows it. Texts are UTF-8.
std::string FailureLogLine(const platform::LocalDateTime& time, std::string_view action,
                           std::string_view where, std::string_view detail);

// Writes FailureLogLine for the current local time to standard error in one
// write. Thread-safe.
void LogFailure(std::string_view action, std::string_view where, std::string_view detail,
                const platform::Clock& clock = platform::SystemClock());

}  // namespace shengxia::synthesis
