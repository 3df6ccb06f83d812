/*
 * Walks the arguments once, telling options from operands. It matches each option by long or short
 * name, gathers its value and hands it to the option handler; operands go straight to the operand
 * handler. The first refusal ends the walk, and an option handler's reason gets the option's name
 * put before it.
 */
#include "command_line/argument_reader.h"

#include <optional>
#include <string_view>
#include <utility>

namespace shengxia::command_line {
namespace {

std::optional<std::size_t> FindLong(std::span<const OptionSpec> specs, std::string_view name) {
  for (std::size_t index = 0; index < specs.size(); ++index) {
    if (!specs[index].long_name.empty() && specs[index].long_name == name) return index;
  }
  return std::nullopt;
}

std::optional<std::size_t> FindShort(std::span<const OptionSpec> specs, char name) {
  for (std::size_t index = 0; index < specs.size(); ++index) {
    if (specs[index].short_name != 0 && specs[index].short_name == name) return index;
  }
  return std::nullopt;
}

}  // namespace

platform::Failure Refusal(std::string reason) {
  return platform::MakeFailure(platform::FailureKind::kInput, std::move(reason));
}

platform::Outcome ReadArguments(std::span<const std::string> arguments,
                                std::span<const OptionSpec> specs,
                                const OptionHandler& take_option,
                                const OperandHandler& take_operand) {
  bool options_ended = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    // A lone "-" has size 1 and so is an operand, as is every argument after "--".
    const bool is_option = !options_ended && argument.size() > 1 && argument[0] == '-';
    if (!is_option) {
      if (platform::Outcome taken = take_operand(argument); !taken) return taken;
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    std::optional<std::size_t> found;
    std::optional<std::string> inline_value;
    std::string shown = argument;
    if (argument.starts_with("--")) {
      const std::size_t equals = argument.find('=');
      // With no '=', equals is npos and equals - 2 wraps, so substr takes the rest. Both "--voice"
      // and "--voice=Siqi" look up "voice".
      found = FindLong(specs, std::string_view(argument).substr(2, equals - 2));
      if (equals != std::string::npos) {
        inline_value = argument.substr(equals + 1);
        shown = argument.substr(0, equals);
      }
    } else {
      found = FindShort(specs, argument[1]);
      shown = argument.substr(0, 2);
      // Example: "-vSiqi" finds 'v', shows "-v" and carries "Siqi". A flag written as "-qx" is
      // refused as "-q" taking no value.
      if (argument.size() > 2) inline_value = argument.substr(2);
    }
    if (!found) return Refusal("未知的选项 " + shown);
    const OptionSpec& spec = specs[*found];
    std::string value;
    if (spec.TakesValue()) {
      if (inline_value) {
        value = *std::move(inline_value);
      } else if (index + 1 < arguments.size()) {
        // The next argument is taken even when it starts with '-', so "--voice -x" gives the value
        // "-x".
        value = arguments[++index];
      } else {
        return Refusal(shown + " 需要一个值");
      }
    } else if (inline_value) {
      return Refusal(shown + " 不带值");
    }
    if (platform::Outcome taken = take_option(*found, value); !taken) {
      std::string message = DisplayName(spec);
      message.append(" ").append(taken.failure().message);
      return Refusal(std::move(message));
    }
    if (spec.ends_reading) break;
  }
  return platform::Done{};
}

}  // namespace shengxia::command_line
