#pragma once

#include <string>
#include <string_view>
#include <vector>

// What an option is called and how it is explained: the part of an option
// table that reading the arguments and every rendering of the help share.
namespace shengxia::command_line {

struct OptionSpec {
  char short_name = 0;  // 0: none
  std::string_view long_name;  // without the "--"
  std::string_view value_name;  // "FILE", "N", …; empty: the option takes no value
  // One or more lines (UTF-8), each short enough for the help column.
  std::vector<std::string_view> help;
  // Whether the arguments after this option are left unread, so that it
  // answers whatever follows (a --help that shows the usage regardless).
  bool ends_reading = false;

  bool TakesValue() const { return !value_name.empty(); }
};

// The name sentences use: "--long-name", or "-s" for an option with no long
// name.
std::string DisplayName(const OptionSpec& spec);

}  // namespace shengxia::command_line
