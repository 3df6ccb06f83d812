#pragma once

#include <cstddef>
#include <string_view>

namespace shengxia::command_line {

// The columns a terminal gives `utf8`: two for each wide character (CJK
// ideographs and punctuation, Hangul, full-width forms), one for each other
// one. Enough to line up help texts; not a full table of character widths.
// Pure: thread-safe.
std::size_t DisplayWidth(std::string_view utf8);

}  // namespace shengxia::command_line
