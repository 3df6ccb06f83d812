// print_option_pages: prints what README.md and the manual page say about the
// options of shengxia-cli and shengxia-gateway, made from the programs'
// option tables, to put in place of the old text after a table changed (a
// test compares the two files with the tables):
//   print_option_pages readme          the block under "The command line: shengxia-cli"
//   print_option_pages gateway-readme  the block under "The local gateway"
//   print_option_pages man             the OPTIONS section of packaging/shengxia-cli.1
// Exit status: 0 printed, 2 usage error.

#include <cstdio>
#include <string>
#include <string_view>

#include "cli/cli_options.h"
#include "gateway/service/command_line.h"

int main(int argc, char** argv) {
  const std::string_view page = argc == 2 ? argv[1] : "";
  std::string text;
  if (page == "readme") {
    text = shengxia::cli::ReadmeOptionBlock();
  } else if (page == "gateway-readme") {
    text = shengxia::gateway::ReadmeUsageBlock();
  } else if (page == "man") {
    text = shengxia::cli::ManOptionSection();
  } else {
    std::fputs("usage: print_option_pages readme|gateway-readme|man\n", stderr);
    return 2;
  }
  std::fputs(text.c_str(), stdout);
  return 0;
}
