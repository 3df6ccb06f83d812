#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "fake_speech_service.h"
#include "platform/files/whole_file.h"
#include "test_support/scoped_temp_dir.h"

// shengxia-cli run as a process in a folder of its own against the fake
// speech service, as a script would run it.
namespace shengxia::cli::testing {

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// `argument` quoted for the shell.
inline std::string Quoted(const std::string& argument) {
  std::string quoted = "'";
  for (const char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline std::string FileText(const std::filesystem::path& path) {
  const auto bytes = platform::ReadWholeFile(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
}

// The text the audio file at `path` carries; "<missing>" or "<not FORMAT>"
// when it holds none.
inline std::string TextOfAudioFile(const std::filesystem::path& path, std::string_view format) {
  const auto bytes = platform::ReadWholeFile(path);
  if (!bytes) return "<missing>";
  return TextCarriedBy(*bytes, format).value_or("<not " + std::string(format) + ">");
}

// How a run is started beyond its arguments.
struct RunSetting {
  std::string input;  // on standard input
  bool with_service = true;  // --gateway, --appkey and --token of the fake service
  // NAME=VALUE words set for the run; the program's own variables are
  // otherwise unset.
  std::string environment;
  // Where standard output goes: a shell redirection ("> stdout" is read
  // back as Ran::out; ">&-" closes it).
  std::string output_redirection = "> stdout";
  // A command the program is run under ("setpriv …", "timeout 10").
  std::string wrapper;
  // The program to run, when not the one built (a copy with files of its
  // own beside it).
  std::string program = SHENGXIA_CLI_PROGRAM;
};

class CliRunTest : public ::testing::Test {
 protected:
  explicit CliRunTest(ServiceBehaviour behaviour = {}) : service_(behaviour) {}

  void SetUp() override { ASSERT_TRUE(service_.Start()); }

  // Runs the program in the test's folder with `arguments`.
  Ran Run(const std::vector<std::string>& arguments, const RunSetting& setting) {
    std::ofstream(folder_.path() / "stdin", std::ios::binary) << setting.input;
    std::filesystem::remove(folder_.path() / "stdout");
    std::string command = "cd " + Quoted(folder_.path().string()) +
                          " && env -u SHENGXIA_APPKEY -u SHENGXIA_TOKEN -u SHENGXIA_GATEWAY " +
                          setting.environment + " " + setting.wrapper + " " +
                          Quoted(setting.program);
    if (setting.with_service) {
      command += " --gateway " + Quoted(service_.Address()) + " --appkey key --token tok";
    }
    for (const std::string& argument : arguments) command += " " + Quoted(argument);
    command += " < stdin " + setting.output_redirection + " 2> stderr";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, FileText(folder_.path() / "stdout"),
            FileText(folder_.path() / "stderr")};
  }

  Ran Run(const std::vector<std::string>& arguments, const std::string& input = "",
          bool with_service = true, const std::string& environment = "") {
    RunSetting setting;
    setting.input = input;
    setting.with_service = with_service;
    setting.environment = environment;
    return Run(arguments, setting);
  }

  std::vector<std::string> Targets() { return service_.Targets(); }

  // The files the runs left under the folder, the program's own three
  // aside.
  std::vector<std::string> Written() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path())) {
      const std::string name = entry.path().filename().string();
      std::error_code error;  // a link that goes nowhere is no file
      if (entry.is_regular_file(error) && name != "stdin" && name != "stdout" &&
          name != "stderr") {
        names.push_back(std::filesystem::relative(entry.path(), folder_.path()).string());
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  const std::filesystem::path& folder() const { return folder_.path(); }

  shengxia::testing::ScopedTempDir folder_;
  FakeSpeechService service_;
};

// The program reads the info.json (and lexicon.txt) beside itself, so a
// copy of it runs from a folder of the test's own, where a test puts them.
class CliOwnSettingsTest : public CliRunTest {
 protected:
  void SetUp() override {
    CliRunTest::SetUp();
    const std::filesystem::path copy = program_folder_.path() / "shengxia-cli";
    std::error_code error;
    std::filesystem::create_hard_link(SHENGXIA_CLI_PROGRAM, copy, error);
    if (error) {
      ASSERT_TRUE(std::filesystem::copy_file(SHENGXIA_CLI_PROGRAM, copy, error)) << error.message();
    }
    program_ = copy.string();
  }

  std::filesystem::path InfoJson() const { return program_folder_.path() / "info.json"; }
  std::filesystem::path SettingsFolder() const { return program_folder_.path(); }

  shengxia::testing::ScopedTempDir program_folder_;
  std::string program_;
};

}  // namespace shengxia::cli::testing
