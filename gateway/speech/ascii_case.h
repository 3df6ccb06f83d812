#pragma once

#include <string>
#include <string_view>

namespace shengxia::gateway::speech {

// `text` with A-Z turned to a-z and every other byte left as it is (UTF-8
// bytes of non-ASCII characters are never in that range).
std::string AsciiLowerCase(std::string_view text);

}  // namespace shengxia::gateway::speech
