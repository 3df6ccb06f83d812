#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>

#include "command_line/option_spec.h"
#include "platform/failure.h"

// Reading a command line through an option table. Pure: thread-safe as long
// as the handlers are.
namespace shengxia::command_line {

// An argument refused: kInput, with `reason` as its message.
platform::Failure Refusal(std::string reason);

// Takes the value of specs[index] (empty for an option without one), or
// refuses it with the reason ("需要 1 到 16 之间的整数，而不是 \"0\""); the
// reader puts the option's name before the reason.
using OptionHandler =
    std::function<platform::Outcome(std::size_t index, const std::string& value)>;
// Takes an argument that is not an option, or refuses it with the whole
// message.
using OperandHandler = std::function<platform::Outcome(const std::string& argument)>;

// Reads `arguments` (without the program name) in order. A long option is
// "--name", its value the next argument or after "=" ("--voice=Siqi"); a
// short one is "-v", its value the next argument or joined ("-vSiqi"). "-"
// alone is an operand, and so is every argument after "--". Done when every
// argument was taken, else the first refusal (kInput, its message Chinese):
// an unknown option, a missing or an unwanted value, or a handler's reason.
platform::Outcome ReadArguments(std::span<const std::string> arguments,
                                std::span<const OptionSpec> specs,
                                const OptionHandler& take_option,
                                const OperandHandler& take_operand);

}  // namespace shengxia::command_line
