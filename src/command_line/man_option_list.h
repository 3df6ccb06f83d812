#pragma once

#include <span>
#include <string>

#include "command_line/option_spec.h"

// The troff rendering of an option table, for a manual page. Pure:
// thread-safe.
namespace shengxia::command_line {

// One tagged paragraph (.TP) per option, in table order: the names in bold,
// the value name in italics, then the help lines, kept as lines (.br), so
// that the page breaks them where --help does. Minus signs and backslashes
// are escaped. Every line ends with '\n'.
std::string ManOptionList(std::span<const OptionSpec> specs);

}  // namespace shengxia::command_line
