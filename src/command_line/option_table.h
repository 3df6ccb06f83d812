#pragma once

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "command_line/argument_reader.h"
#include "command_line/option_spec.h"

// A program's options, each with its names, its help and how it applies its
// value to the program's settings `Target`. Reading goes through
// ReadArguments, the help through the renderings of the specs. Const
// members are thread-safe.
namespace shengxia::command_line {

// Applies an option's value (empty for an option without one) to the
// settings, or refuses it with the reason (Refusal).
template <typename Target>
using ApplyOption = std::function<platform::Outcome(Target&, const std::string& value)>;

template <typename Target>
struct Option {
  OptionSpec spec;
  ApplyOption<Target> apply;
};

template <typename Target>
class OptionTable {
 public:
  OptionTable(std::initializer_list<Option<Target>> options) {
    specs_.reserve(options.size());
    applies_.reserve(options.size());
    for (const Option<Target>& option : options) {
      specs_.push_back(option.spec);
      applies_.push_back(option.apply);
    }
  }

  std::span<const OptionSpec> Specs() const { return specs_; }

  // Reads `arguments` into `target`, the options through their entries and
  // the other arguments through `take_operand`. Done when all were taken,
  // else the refusal (see ReadArguments).
  platform::Outcome Read(std::span<const std::string> arguments, Target& target,
                         const ApplyOption<Target>& take_operand) const {
    return ReadArguments(
        arguments, specs_,
        [&](std::size_t index, const std::string& value) { return applies_[index](target, value); },
        [&](const std::string& argument) { return take_operand(target, argument); });
  }

 private:
  std::vector<OptionSpec> specs_;
  std::vector<ApplyOption<Target>> applies_;
};

}  // namespace shengxia::command_line
