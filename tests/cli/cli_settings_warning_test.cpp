// An info.json that is there but cannot be read: shengxia-cli says so in
// one line on standard error and goes on with its options and environment.

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "cli/service_settings.h"
#include "cli_run_fixture.h"
#include "test_support/scoped_temp_dir.h"

namespace shengxia::cli {
namespace {

namespace fs = std::filesystem;

using testing::Ran;
using testing::RunSetting;
using testing::TextOfAudioFile;

// kWarning opens every warning about info.json and is followed by the file's path. kMovedAside
// ends the warning for a file that does not parse.
constexpr char kWarning[] = "shengxia-cli: 警告：无法读取设置文件 ";
constexpr char kMovedAside[] =
    "文件保持原样；修改 appkey 或 token 时，它会先被另存为 info.json.bad。";

void WriteFileAt(const fs::path& path, const std::string& content) {
  // Binary mode writes the content byte for byte, so the column numbers in the expected warnings
  // match what is on disk.
  std::ofstream(path, std::ios::binary) << content;
}

// What one resolution gave and told.
struct Resolved {
  platform::Result<ServiceSettings> result;
  std::vector<std::string> warnings;
};

// Stands in for getenv with a lookup in `environment` that returns nullptr for an absent name.
// Each warning line passed to the callback is collected in order. The returned c_str pointers stay
// valid because `environment` outlives the call.
Resolved Resolve(const CliOptions& options, const fs::path& info_json,
                 const std::map<std::string, std::string>& environment = {}) {
  std::vector<std::string> warnings;
  auto result = ResolveServiceSettings(
      options, info_json,
      [&environment](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
      },
      [&warnings](std::string_view line) { warnings.emplace_back(line); });
  return {std::move(result), std::move(warnings)};
}

// Only a file that exists but cannot be used gives a warning; missing, empty and valid files give
// none. The options' appkey and token win in every case.
TEST(ServiceSettingsWarningTest, AFileThatIsThereButUnreadableIsOneWarning) {
  using Make = std::function<void(const fs::path&)>;
  struct Case {
    const char* name;
    Make make;
    std::string after_path;  // the warning after the path; empty: no warning
  } const cases[] = {
      {"unparsable",
       [](const fs::path& path) { WriteFileAt(path, "{\"appkey\":\"file\",\n\"token\":tok}"); },
       std::string("：第 2 行第 9 列不是有效的 JSON。") + kMovedAside},
      {"a folder", [](const fs::path& path) { fs::create_directory(path); },
       "：它不是普通文件（可能是文件夹、管道或设备）。程序不会改写它。"},
      {"missing", [](const fs::path&) {}, ""},
      {"empty", [](const fs::path& path) { WriteFileAt(path, ""); }, ""},
      {"valid", [](const fs::path& path) { WriteFileAt(path, R"({"appkey":"file"})"); }, ""},
  };
  // Each case gets its own folder, so one case's file or folder never reaches the next.
  for (const auto& c : cases) {
    shengxia::testing::ScopedTempDir folder;
    const fs::path info_json = folder.path() / "info.json";
    c.make(info_json);
    CliOptions options;
    options.appkey = "key";
    options.token = "tok";
    const Resolved resolved = Resolve(options, info_json);

    ASSERT_TRUE(resolved.result) << c.name;
    const ServiceSettings* settings = &*resolved.result;
    EXPECT_EQ(settings->appkey, "key") << c.name;
    EXPECT_EQ(settings->token, "tok") << c.name;
    if (c.after_path.empty()) {
      EXPECT_TRUE(resolved.warnings.empty()) << c.name;
    } else {
      std::string expected = kWarning;
      expected.append(info_json.string()).append(c.after_path);
      EXPECT_EQ(resolved.warnings, std::vector<std::string>{expected}) << c.name;
    }
  }
}

TEST(ServiceSettingsWarningTest, TheWarningComesWhateverTheOtherSourcesGive) {
  shengxia::testing::ScopedTempDir folder;
  const fs::path info_json = folder.path() / "info.json";
  // The closing brace is missing. The text is 31 characters long, so the parser fails at column
  // 32, at the end of input.
  WriteFileAt(info_json, R"({"appkey":"file","token":"file")");
  std::string warning = kWarning;
  warning.append(info_json.string()).append("：第 1 行第 32 列不是有效的 JSON。").append(kMovedAside);

  const Resolved from_environment = Resolve(
      CliOptions{}, info_json, {{"SHENGXIA_APPKEY", "envkey"}, {"SHENGXIA_TOKEN", "envtok"}});
  ASSERT_TRUE(from_environment.result);
  const ServiceSettings* settings = &*from_environment.result;
  EXPECT_EQ(settings->appkey, "envkey");
  EXPECT_EQ(settings->token, "envtok");
  EXPECT_EQ(from_environment.warnings, std::vector<std::string>{warning});

  // With no source left the credentials are missing; the warning says why
  // the file gave none.
  const Resolved from_nowhere = Resolve(CliOptions{}, info_json);
  // With no options and no environment, the credentials are missing, but the warning still
  // explains why the file supplied none.
  EXPECT_FALSE(from_nowhere.result);
  EXPECT_EQ(from_nowhere.warnings, std::vector<std::string>{warning});

  // Nobody to tell: nothing breaks.
  EXPECT_FALSE(ResolveServiceSettings(CliOptions{}, info_json,
                                      [](const char*) -> const char* { return nullptr; }, {}));
}

using CliSettingsWarningTest = testing::CliOwnSettingsTest;

TEST_F(CliSettingsWarningTest, ABrokenInfoJsonIsOneWarningLineAndTheRunGoesOn) {
  // 25 characters with no closing brace, so the error is at column 26.
  const std::string broken = "{\"appkey\":\"k\",\"token\":\"t\"";
  WriteFileAt(InfoJson(), broken);
  std::string warning = kWarning;
  warning.append(InfoJson().string())
      .append("：第 1 行第 26 列不是有效的 JSON。")
      .append(kMovedAside)
      .append("\n");

  RunSetting with_options;
  with_options.program = program_;
  // The fixture adds the fake service's gateway and credentials, so the run succeeds despite the
  // broken file. Standard error holds only the warning, ending in one newline.
  const Ran ran = Run({"-o", "a.wav", "你好"}, with_options);
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "a.wav\n");
  EXPECT_EQ(ran.err, warning);
  EXPECT_EQ(TextOfAudioFile(folder() / "a.wav", "wav"), "你好");

  RunSetting from_environment;
  from_environment.program = program_;
  from_environment.with_service = false;
  // Here everything comes from the environment, showing the warning does not depend on where the
  // settings come from.
  from_environment.environment = "SHENGXIA_GATEWAY=" + testing::Quoted(service_.Address()) +
                                 " SHENGXIA_APPKEY=key SHENGXIA_TOKEN=tok";
  const Ran quiet = Run({"-q", "-o", "b.wav", "早上好"}, from_environment);
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, warning) << "quiet leaves out progress, not warnings";
  EXPECT_EQ(TextOfAudioFile(folder() / "b.wav", "wav"), "早上好");

  // The file is left byte for byte, and no info.json.bad copy is made.
  EXPECT_EQ(testing::FileText(InfoJson()), broken) << "the command line never writes it";
  EXPECT_FALSE(fs::exists(program_folder_.path() / "info.json.bad"));
}

TEST_F(CliSettingsWarningTest, AMissingInfoJsonIsNoWarning) {
  RunSetting setting;
  setting.program = program_;
  const Ran ran = Run({"-o", "a.wav", "你好"}, setting);
  EXPECT_EQ(ran.status, 0) << ran.err;
  // A missing info.json leaves standard error entirely empty.
  EXPECT_EQ(ran.err, "");
}

}  // namespace
}  // namespace shengxia::cli
