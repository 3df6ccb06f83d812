// The command-line interface of jsoncheck, run as a real process.

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "test_support/scoped_temp_dir.h"

namespace {

// Result of one jsoncheck run: exit_status is the process exit code, or -1 when popen fails or the
// child did not exit normally.
struct ProcessResult {
  int exit_status;
  std::string output;
};

// Runs the binary at JSONCHECK_PATH through the shell with the arguments appended as they are.
// stderr is sent to /dev/null, so usage and unreadable-file cases yield an empty output.
ProcessResult RunJsoncheck(const std::string& arguments) {
  const std::string command = std::string(JSONCHECK_PATH) + " " + arguments + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, ""};
  std::string output;
  char buffer[4096];
  // Reads 4096-byte chunks until fread returns 0 at end of stream, so output holds everything the
  // process printed to stdout.
  while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe)) {
    output.append(buffer, count);
  }
  const int status = ::pclose(pipe);
  // WEXITSTATUS is only meaningful when WIFEXITED holds, so a process killed by a signal reports
  // -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

class JsoncheckTest : public ::testing::Test {
 protected:
  // Writes in binary mode so bytes such as the CP936 pair C9 F9 reach the file unchanged, and
  // returns the full path inside the temporary folder.
  std::string File(const std::string& name, const std::string& content) {
    const auto path = temp_.path() / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  shengxia::testing::ScopedTempDir temp_;
};

TEST_F(JsoncheckTest, PrintsCodePositionAndSerialization) {
  const std::string object = File("o.json", R"({"a": [1, 2], "b": {"c": "x/y"}})");
  const std::string chinese = File("c.json", "{\"\xE5\xA3\xB0\": \"\xE5\x8C\xA3\"}");  // UTF-8
  const std::string gbk = File("g.json", "{\"k\": \"\xC9\xF9\"}");                    // CP936
  struct Case {
    std::string arguments;
    int exit_status;
    std::string output;
  } const cases[] = {
      {object, 0, "code 0 position 0\n{\"a\":[1,2],\"b\":{\"c\":\"x\\/y\"}}\n"},
      {"--raw " + object, 0, "code 0 position 0\n{\"a\":[1,2],\"b\":{\"c\":\"x/y\"}}\n"},
      {"--path b " + object, 0, "code 0 position 0\n{\"c\":\"x\\/y\"}\n"},
      {"--path a " + object + " --pretty", 0, "code 0 position 0\n[1,2]\n"},
      {"--pretty --path b " + object, 0, "code 0 position 0\n{\r\n\t\"c\":\"x\\/y\"\r\n}\n"},
      {"--path missing " + object, 0, "code 0 position 0\n\n"},
      {"--wide " + chinese, 0, "code 0 position 0\n{\"\xE5\xA3\xB0\":\"\xE5\x8C\xA3\"}\n"},
      {gbk, 0, "code 0 position 0\n{\"k\":\"\xC9\xF9\"}\n"},
      {"--options 3 " + File("n.json", "42"), 0, "code 0 position 0\n{}\n"},
      {File("bad.json", "[1,2"), 1, "code -5 position 5\n"},
      {File("empty.json", ""), 1, "code -2 position 0\n"},
      {temp_.path().string() + "/missing.json", 2, ""},
      {"", 2, ""},
      {"--bogus " + object, 2, ""},
      {"--options x " + object, 2, ""},
      {object + " " + object, 2, ""},
  };
  for (const auto& c : cases) {
    const ProcessResult run = RunJsoncheck(c.arguments);
    // Streaming the arguments labels each failure with the case that produced it.
    EXPECT_EQ(run.exit_status, c.exit_status) << c.arguments;
    EXPECT_EQ(run.output, c.output) << c.arguments;
  }
}

}  // namespace
