#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Making text from outside (a server's status reason, content type or
// body, a file's content) safe to print on a terminal or in a log, where
// control characters could move the cursor, recolour or clear the screen,
// or set the window title, and bidirectional overrides could make the
// text read differently from what it holds. Pure functions: thread-safe.
namespace shengxia::platform {

enum class LineBreaks {
  kKeep,    // line feeds, tabs and CR LF pairs stay (a multi-line message)
  kEscape,  // they are escaped too (one log line)
};

// `text` with every character that could drive a terminal written as a
// visible escape: C0 controls and DEL as "\x1B", C1 controls (U+0080 to
// U+009F) and the bidirectional controls (U+061C, U+200E, U+200F, U+202A
// to U+202E, U+2066 to U+2069) as "\u202E", and each byte that is not
// part of well-formed UTF-8 as "\xFF". A backslash stays as it is.
std::string EscapeControlCharacters(std::string_view text, LineBreaks line_breaks);

// Whether `bytes` are text that can be shown as it is: valid UTF-8 without
// control bytes other than tab, line feed and carriage return.
bool IsDisplayableText(std::span<const std::uint8_t> bytes);

}  // namespace shengxia::platform
