/*
 * Chooses the name sentences use for an option: its long form when it has one.
 */
#include "command_line/option_spec.h"

namespace shengxia::command_line {

std::string DisplayName(const OptionSpec& spec) {
  if (spec.long_name.empty()) return std::string{'-', spec.short_name};
  std::string name = "--";
  name.append(spec.long_name);
  return name;
}

}  // namespace shengxia::command_line
