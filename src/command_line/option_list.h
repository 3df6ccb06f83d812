#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "command_line/option_spec.h"

// The plain-text renderings of an option table, for --help and the README.
// Pure: thread-safe.
namespace shengxia::command_line {

// The column where the help lines start in OptionListText.
inline constexpr std::size_t kHelpColumn = 27;

// One entry per option, in table order: "  -v, --voice VOICE", then its help
// lines from kHelpColumn on; names too long for that column get a line of
// their own. Every line ends with '\n'.
std::string OptionListText(std::span<const OptionSpec> specs);

// `lead` followed by "[--name VALUE]" for each option, wrapped before
// `width` columns, the continuation lines lined up under the first option.
// Ends with '\n'.
std::string SynopsisText(std::string_view lead, std::span<const OptionSpec> specs,
                         std::size_t width = 80);

}  // namespace shengxia::command_line
