/*
 * Tests how command-line arguments become a CliOptions and how the options then feed other code.
 * Refused arguments must fail with an input failure whose message names the option by its long
 * name. When --timeout is given it replaces the service settings' time limit in MakeTextRequest,
 * and otherwise the settings' limit stays. The batch helpers turn a text into numbered lines and
 * give each line a zero-padded file name.
 */
#include "cli/cli_options.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/batch_run.h"
#include "cli/text_request.h"

namespace shengxia::cli {
namespace {

// Takes the vector by value so each test can pass a brace list in place.
platform::Result<CliOptions> Parse(std::vector<std::string> arguments) {
  return ParseCliArguments(arguments);
}

// Covers each way of writing an option: a separate value, "--name=value", a short option with its
// value attached ("-r8000"), and a negative value after "=" that is not read as an option. The
// format is lowercased ("MP3" becomes "mp3"), the sample rate stays a string, and "--" ends the
// options so a text starting with a dash is still taken as text.
TEST(CliOptions, ReadsEveryFormOfAnOption) {
  const auto parsed = Parse({"-v", "siqi", "--format=MP3", "-r8000", "--volume", "70",
                             "--speech-rate=-120", "--pitch-rate", "500", "-o", "out.mp3", "-j",
                             "8", "--timeout=90", "--gateway", "h:1", "--appkey", "k",
                             "--token=t", "-q", "--", "-text that starts with a dash"});
  ASSERT_TRUE(parsed) << parsed.failure().message;
  const CliOptions& options = *parsed;
  EXPECT_EQ(options.voice, "siqi");
  EXPECT_EQ(options.format, "mp3");
  EXPECT_EQ(options.sample_rate, "8000");
  EXPECT_EQ(options.volume, 70);
  EXPECT_EQ(options.speech_rate, -120);
  EXPECT_EQ(options.pitch_rate, 500);
  EXPECT_EQ(options.output, "out.mp3");
  EXPECT_EQ(options.jobs, 8);
  EXPECT_EQ(options.timeout_seconds, 90);
  EXPECT_EQ(options.gateway, "h:1");
  EXPECT_EQ(options.appkey, "k");
  EXPECT_EQ(options.token, "t");
  EXPECT_TRUE(options.quiet);
  EXPECT_EQ(options.text, "-text that starts with a dash");
}

// Every case must fail with FailureKind::kInput and a message that contains the case's part; the
// first argument is printed to show which case failed.
TEST(CliOptions, RefusesWhatCannotBeRun) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message_part;
  } const cases[] = {
      {{"--colour"}, "未知的选项 --colour"},
      {{"-x"}, "未知的选项 -x"},
      {{"--voice"}, "--voice 需要一个值"},
      {{"--format", "ogg"}, "wav、mp3 或 pcm"},
      // The option is named by its long name however it was written.
      {{"-f", "ogg"}, "--format 只能是 wav、mp3 或 pcm，而不是 \"ogg\""},
      {{"-j0"}, "--jobs 需要 1 到 16 之间的整数，而不是 \"0\""},
      {{"-r", "24000"}, "8000 或 16000"},
      {{"--volume", "101"}, "0 到 100"},
      {{"--speech-rate", "-501"}, "-500 到 500"},
      {{"--jobs", "0"}, "1 到 16"},
      {{"--jobs", "2x"}, "1 到 16"},
      {{"--timeout", "0"}, "--timeout 需要 1 到 3600 之间的整数"},
      {{"--timeout=3601"}, "1 到 3600"},
      {{"--quiet=yes"}, "不带值"},
      // --help does not excuse what follows it.
      {{"--help", "--colour"}, "未知的选项 --colour"},
      {{"one", "two"}, "只能给出一段文本"},
      {{"--batch", "f", "text"}, "--batch"},
      {{"-i", "f", "text"}, "--input"},
  };
  for (const Case& c : cases) {
    const auto parsed = Parse(c.arguments);
    ASSERT_FALSE(parsed) << c.arguments[0];
    EXPECT_EQ(parsed.failure().kind, platform::FailureKind::kInput);
    EXPECT_NE(parsed.failure().message.find(c.message_part), std::string::npos)
        << parsed.failure().message;
  }
}

// With no --timeout, timeout_seconds is nullopt and the request keeps the settings' 7 s; with
// "--timeout 3600" the request gets 3600 s.
TEST(CliOptions, TimeoutOverridesTheSettingsLimitOnlyWhenGiven) {
  ServiceSettings service;
  service.connection.total_time_limit = std::chrono::seconds(7);  // from info.json
  const auto limit = [&](std::vector<std::string> arguments) {
    const auto parsed = Parse(std::move(arguments));
    return MakeTextRequest(parsed.value(), service, "Xiaoyun", "wav")
        .connection.total_time_limit;
  };
  EXPECT_EQ(limit({}), std::chrono::seconds(7));
  EXPECT_EQ(limit({"--timeout", "3600"}), std::chrono::seconds(3600));
  ASSERT_TRUE(Parse({}));
  EXPECT_EQ(Parse({}).value().timeout_seconds, std::nullopt);
}

// Blank and whitespace-only lines are dropped, but the rest keep their original numbers, and the
// "\r" of a CRLF line is not part of the text. BatchFileName pads to the digit count of the total:
// 7 of 120 gives "007", while 3 of 9 gives "3".
TEST(BatchLines, AreTheNonBlankLinesWithTheirNumbers) {
  EXPECT_EQ(ReadBatchLines("one\r\n\n  \ntwo\nthree"),
            (std::vector<BatchLine>{{1, "one"}, {4, "two"}, {5, "three"}}));
  EXPECT_EQ(ReadBatchLines(""), std::vector<BatchLine>{});
  EXPECT_EQ(BatchFileName(7, 120, "wav"), "007.wav");
  EXPECT_EQ(BatchFileName(120, 120, "mp3"), "120.mp3");
  EXPECT_EQ(BatchFileName(3, 9, "pcm"), "3.pcm");
}

}  // namespace
}  // namespace shengxia::cli
