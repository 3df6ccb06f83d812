// README.md and the manual page say about the options what the option
// tables say: their option lists are the tables' renderings, word for word.
// After a change to a table, tools/print_option_pages prints the new text.

#include <cstddef>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "cli/cli_options.h"
#include "command_line/display_width.h"
#include "gateway/service/command_line.h"

namespace shengxia {
namespace {

// The path is relative to the source tree. A file that cannot be opened gives empty text, so
// Between finds no heading and the test reports the block as missing.
std::string ReadSourceFile(const std::string& relative_path) {
  std::ifstream file(std::string(SHENGXIA_SOURCE_DIR) + "/" + relative_path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// The text between `open` and the next `close` after `heading`; nullopt
// when one of them is missing.
std::optional<std::string> Between(const std::string& text, std::string_view heading,
                                   std::string_view open, std::string_view close) {
  // For example, with text "x\nH\n```\nA\n```\n", heading "\nH\n" and both fences "\n```\n", the
  // result is "A". Neither fence is included, not even the newline that begins the closing fence.
  const std::size_t at = text.find(heading);
  if (at == std::string::npos) return std::nullopt;
  // The search for open starts after the heading, so a fence earlier in the file is not taken.
  const std::size_t opened = text.find(open, at + heading.size());
  if (opened == std::string::npos) return std::nullopt;
  const std::size_t start = opened + open.size();
  const std::size_t end = text.find(close, start);
  if (end == std::string::npos) return std::nullopt;
  return text.substr(start, end - start);
}

TEST(OptionPages, TheReadmeListsTheCommandLineOptionsOfTheTable) {
  const std::optional<std::string> block =
      Between(ReadSourceFile("README.md"), "\n## The command line: shengxia-cli\n", "\n```\n",
              "\n```\n");
  ASSERT_TRUE(block) << "README.md has no option block under \"The command line: shengxia-cli\"";
  // The "\n" is added back because Between leaves out the newline that begins the closing fence,
  // while the rendered block ends with one.
  EXPECT_EQ(*block + "\n", cli::ReadmeOptionBlock())
      << "README.md: replace the block with the output of `print_option_pages readme`";
}

TEST(OptionPages, TheReadmeShowsTheGatewayUsageOfTheTable) {
  const std::optional<std::string> block =
      Between(ReadSourceFile("README.md"), "\n## The local gateway\n", "\n```sh\n", "\n```\n");
  ASSERT_TRUE(block) << "README.md has no usage block under \"The local gateway\"";
  EXPECT_EQ(*block + "\n", gateway::ReadmeUsageBlock())
      << "README.md: replace the block with the output of `print_option_pages gateway-readme`";
}

TEST(OptionPages, TheManualPageListsTheCommandLineOptionsOfTheTable) {
  const std::optional<std::string> section =
      Between(ReadSourceFile("packaging/shengxia-cli.1"), "\n.SH OPTIONS\n", "", "\n.SH ");
  ASSERT_TRUE(section) << "packaging/shengxia-cli.1 has no OPTIONS section";
  EXPECT_EQ(*section + "\n", cli::ManOptionSection())
      << "packaging/shengxia-cli.1: replace the OPTIONS section with the output of "
         "`print_option_pages man`";
}

TEST(OptionPages, TheHelpFitsATerminalOfEightyColumns) {
  // Both the command line's help and the gateway's help are checked. DisplayWidth counts a wide
  // character as two columns, so Chinese text is measured as a terminal shows it.
  for (const std::string& help : {cli::UsageText(), gateway::UsageText()}) {
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(command_line::DisplayWidth(line), 80u) << line;
    }
  }
}

}  // namespace
}  // namespace shengxia
