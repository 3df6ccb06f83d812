#include "command_line/argument_reader.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_line/option_table.h"

namespace shengxia::command_line {
namespace {

struct Settings {
  std::vector<std::string> taken;  // "name=value" in the order taken
  std::vector<std::string> operands;
};

ApplyOption<Settings> Record(std::string name) {
  return [name](Settings& settings, const std::string& value) -> platform::Outcome {
    if (value == "bad") return Refusal("不接受 \"bad\"");
    settings.taken.push_back(name + "=" + value);
    return platform::Done{};
  };
}

const OptionTable<Settings>& Table() {
  static const OptionTable<Settings> table = {
      {{'n', "name", "NAME", {"a name"}}, Record("name")},
      {{0, "count", "N", {"a count"}}, Record("count")},
      {{'q', "quiet", "", {"a flag"}}, Record("quiet")},
      {{'x', "", "", {"a short flag only"}}, Record("x")},
      {{.short_name = 'h',
        .long_name = "help",
        .value_name = "",
        .help = {"help"},
        .ends_reading = true},
       Record("help")},
  };
  return table;
}

struct Read {
  Settings settings;
  std::optional<std::string> refusal;
};

Read ReadAll(const std::vector<std::string>& arguments) {
  Read read;
  const platform::Outcome outcome = Table().Read(
      arguments, read.settings,
      [](Settings& settings, const std::string& operand) -> platform::Outcome {
        if (operand == "stop") return Refusal("多余的参数：\"stop\"");
        settings.operands.push_back(operand);
        return platform::Done{};
      });
  if (!outcome) {
    EXPECT_EQ(outcome.failure().kind, platform::FailureKind::kInput);
    read.refusal = outcome.failure().message;
  }
  return read;
}

TEST(ArgumentReader, TakesEveryFormOfAnOptionInOrder) {
  const Read read = ReadAll({"--name", "a", "--count=-3", "-nb", "-n", "--c", "-q", "-",
                             "--name=", "text", "--", "--quiet", "-n"});
  ASSERT_FALSE(read.refusal) << *read.refusal;
  // A value is the next argument even when it looks like an option; "-"
  // and everything after "--" are operands.
  EXPECT_EQ(read.settings.taken, (std::vector<std::string>{"name=a", "count=-3", "name=b",
                                                           "name=--c", "quiet=", "name="}));
  EXPECT_EQ(read.settings.operands, (std::vector<std::string>{"-", "text", "--quiet", "-n"}));
}

TEST(ArgumentReader, RefusesWithTheOptionAsWritten) {
  struct Case {
    std::vector<std::string> arguments;
    std::string refusal;
  } const cases[] = {
      {{"--colour"}, "未知的选项 --colour"},
      {{"--colour=red"}, "未知的选项 --colour"},
      {{"-z"}, "未知的选项 -z"},
      {{"-zq"}, "未知的选项 -z"},
      // A long name is matched whole, never by its beginning.
      {{"--nam", "a"}, "未知的选项 --nam"},
      {{"--"}, std::string()},
      {{"--="}, "未知的选项 --"},
      {{"--name"}, "--name 需要一个值"},
      {{"-q", "-n"}, "-n 需要一个值"},
      {{"--quiet=yes"}, "--quiet 不带值"},
      {{"--quiet="}, "--quiet 不带值"},
      // Short flags are not bundled: what follows a flag is its value.
      {{"-qn"}, "-q 不带值"},
      // A handler's reason follows the option's long name however it was
      // written; an option with only a short name goes by that.
      {{"-n", "bad"}, "--name 不接受 \"bad\""},
      {{"-nbad"}, "--name 不接受 \"bad\""},
      {{"--count=bad"}, "--count 不接受 \"bad\""},
      {{"a", "stop", "b"}, "多余的参数：\"stop\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const Read read = ReadAll(c.arguments);
    EXPECT_EQ(read.refusal.value_or(std::string()), c.refusal);
  }
}

TEST(ArgumentReader, AnOptionThatEndsReadingLeavesTheRestUnread) {
  const Read read = ReadAll({"-q", "--help", "--colour", "-n"});
  EXPECT_FALSE(read.refusal);
  EXPECT_EQ(read.settings.taken, (std::vector<std::string>{"quiet=", "help="}));
  // What comes before it is still read, and refused.
  EXPECT_EQ(ReadAll({"--colour", "--help"}).refusal, "未知的选项 --colour");
}

TEST(ArgumentReader, AShortOnlyOptionIsNamedByItsLetter) {
  const OptionSpec spec{'x', "", "", {}};
  EXPECT_EQ(DisplayName(spec), "-x");
  EXPECT_EQ(ReadAll({"-x"}).settings.taken, std::vector<std::string>{"x="});
  EXPECT_EQ(ReadAll({"-x=1"}).refusal, "-x 不带值");
}

}  // namespace
}  // namespace shengxia::command_line
