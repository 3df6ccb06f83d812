#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "command_line/option_spec.h"

// Reading a command line through an option table. Pure: thread-safe as long
// as the handlers are.
namespace shengxia::command_line {

// Takes the value of specs[index] (empty for an option without one); the
// reason it is refused ("需要 1 到 16 之间的整数，而不是 \"0\""), or empty
// when it was taken. The reader puts the option's name before the reason.
using OptionHandler = std::function<std::string(std::size_t index, const std::string& value)>;
// Takes an argument that is not an option; the whole message when it is
// refused, or empty when it was taken.
using OperandHandler = std::function<std::string(const std::string& argument)>;

// Reads `arguments` (without the program name) in order. A long option is
// "--name", its value the next argument or after "=" ("--voice=Siqi"); a
// short one is "-v", its value the next argument or joined ("-vSiqi"). "-"
// alone is an operand, and so is every argument after "--". Returns nullopt
// when every argument was taken, else the first refusal (Chinese, UTF-8):
// an unknown option, a missing or an unwanted value, or a handler's reason.
std::optional<std::string> ReadArguments(std::span<const std::string> arguments,
                                         std::span<const OptionSpec> specs,
                                         const OptionHandler& take_option,
                                         const OperandHandler& take_operand);

}  // namespace shengxia::command_line
