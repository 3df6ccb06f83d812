// shengxia-cli: the window's "生 成" from the command line, for scripts and
// batches: the same catalogue, settings, request, splitting and joining,
// without Qt. See UsageText for the options.

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "catalogue/voice_lookup.h"
#include "cli/batch_run.h"
#include "cli/cli_options.h"
#include "cli/progress_line.h"
#include "cli/service_settings.h"
#include "cli/temporary_files.h"
#include "cli/text_synthesis.h"
#include "platform/files/locations.h"
#include "platform/files/whole_file.h"
#include "platform/text/ascii_text.h"
#include "platform/text/cp936_codec.h"
#include "platform/text/utf_codec.h"
#include "settings/credentials_file.h"
#include "synthesis/local_gateway.h"
#include "synthesis/output_naming.h"

namespace {

using namespace shengxia;
using cli::CliOptions;

constexpr int kWritten = 0;
constexpr int kSynthesisFailed = 1;
constexpr int kUsageError = 2;
constexpr int kWriteFailed = 3;
constexpr std::string_view kDefaultVoice = "Xiaoyun";

int Usage(const std::string& message) {
  std::fprintf(stderr, "shengxia-cli: %s\n（shengxia-cli --help 列出全部选项）\n", message.c_str());
  return kUsageError;
}

std::optional<std::string> ReadAll(std::istream& in) {
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return content.str();
}

// The content of `name` ("-": standard input); nullopt when unreadable.
std::optional<std::string> ReadSource(const std::string& name) {
  if (name == "-") return ReadAll(std::cin);
  const std::optional<platform::Bytes> bytes = platform::ReadWholeFile(name);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::string WithoutTrailingLineBreak(std::string text) {
  if (text.ends_with('\n')) text.pop_back();
  if (text.ends_with('\r')) text.pop_back();
  return text;
}

// "wav", "mp3" or "pcm" from the options or the output's extension.
std::string FormatFor(const CliOptions& options) {
  if (options.format) return *options.format;
  if (options.output && *options.output != "-" && !options.batch) {
    const std::string extension =
        platform::ToLowerAscii(std::filesystem::path(*options.output).extension().string());
    if (extension == ".wav" || extension == ".mp3" || extension == ".pcm") {
      return extension.substr(1);
    }
  }
  return "wav";
}

int ListVoices() {
  for (const catalogue::VoiceEntry& voice : catalogue::BuiltInVoices()) {
    std::printf("%s\t%s\t%s\t%s\t%s\n", voice.voice_id.c_str(), voice.display_name.c_str(),
                voice.scene.c_str(), voice.type.c_str(), voice.language.c_str());
  }
  return kWritten;
}

// Ctrl-C (or a stop signal) ends the program at once: requests in flight
// are abandoned and the temporary files removed.
void WatchStopSignals(cli::TemporaryFiles& temporaries, cli::ProgressLine& progress) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals, &temporaries, &progress] {
    int received = 0;
    sigwait(&signals, &received);
    temporaries.DeleteAll();
    progress.Finish();
    std::_Exit(128 + received);
  }).detach();
}

int Run(const CliOptions& options) {
  if (options.help) {
    std::fputs(cli::UsageText().c_str(), stdout);
    return kWritten;
  }
  if (options.version) {
    std::printf("shengxia-cli %s\n", SHENGXIA_VERSION);
    return kWritten;
  }
  if (options.list_voices) return ListVoices();

  const std::string voice_name = options.voice.value_or(std::string(kDefaultVoice));
  const std::optional<catalogue::VoiceEntry> voice = catalogue::FindVoice(voice_name);
  if (!voice) {
    std::string message = "未知的发音人 \"" + voice_name + "\"";
    const std::vector<std::string> close = catalogue::CloseVoiceIds(voice_name);
    for (std::size_t i = 0; i < close.size(); ++i) {
      message += (i == 0 ? "；相近的有：" : "、") + close[i];
    }
    return Usage(message + "（--list-voices 列出全部发音人）");
  }
  const std::variant<cli::ServiceSettings, cli::UsageError> resolved = cli::ResolveServiceSettings(
      options, settings::CredentialsFile::DefaultPath(), [](const char* name) {
        return std::getenv(name);
      });
  if (const auto* error = std::get_if<cli::UsageError>(&resolved)) return Usage(error->message);
  const cli::ServiceSettings& service = std::get<cli::ServiceSettings>(resolved);

  const std::string format = FormatFor(options);
  cli::TextRequest request;
  request.parameters = {.appkey = service.appkey,
                        .token = service.token,
                        .text = "",
                        .format = format,
                        .sample_rate = options.sample_rate,
                        .voice = platform::Utf8ToCp936(voice->voice_id),
                        .volume = options.volume,
                        .speech_rate = options.speech_rate,
                        .pitch_rate = options.pitch_rate};
  request.connection = service.connection;
  request.connection.start_local_gateway = true;
  request.connection.gateway_program = synthesis::FindGatewayProgram(platform::RunDirectory());
  request.in_flight = static_cast<std::size_t>(options.jobs);

  cli::TemporaryFiles temporaries;
  cli::ProgressLine progress(!options.quiet && ::isatty(STDERR_FILENO) != 0);
  WatchStopSignals(temporaries, progress);

  if (options.batch) {
    const std::optional<std::string> content = ReadSource(*options.batch);
    if (!content) return Usage("无法读取 " + *options.batch);
    if (!platform::IsValidUtf8(*content)) return Usage(*options.batch + " 不是有效的 UTF-8 文本");
    return cli::RunBatch(cli::ReadBatchLines(*content), request,
                         options.output.value_or("."), static_cast<std::size_t>(options.jobs),
                         options.quiet, temporaries, progress);
  }

  std::string text;
  if (options.text) {
    text = *options.text;
  } else {
    const std::string source = options.input.value_or("-");
    const std::optional<std::string> content = ReadSource(source);
    if (!content) return Usage("无法读取 " + source);
    text = WithoutTrailingLineBreak(*content);
  }
  if (!platform::IsValidUtf8(text)) return Usage("文本不是有效的 UTF-8");

  const synthesis::PieceProgress follow = [&progress](std::size_t done, std::size_t total) {
    progress.Show("正在合成 第 " + std::to_string(std::min(done + 1, total)) + "/" +
                  std::to_string(total) + " 段…");
  };
  progress.Show("正在合成…");
  const bool to_stdout = options.output && *options.output == "-";
  const std::filesystem::path path =
      options.output.value_or(synthesis::MakeDefaultFileName() + "." + format);
  const cli::TextOutcome outcome =
      to_stdout ? cli::SynthesizeToStream(text, request, stdout, temporaries, follow)
                : cli::SynthesizeToFile(text, request, path, temporaries, follow);
  progress.Finish();
  switch (outcome.kind) {
    case cli::TextOutcome::Kind::kWritten:
      if (!to_stdout) std::printf("%s\n", path.c_str());
      return kWritten;
    case cli::TextOutcome::Kind::kSynthesisFailed:
      progress.Error(outcome.failure->message);
      return kSynthesisFailed;
    case cli::TextOutcome::Kind::kWriteFailed:
      progress.Error(outcome.write_error);
      return kWriteFailed;
  }
  return kWriteFailed;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const std::variant<CliOptions, cli::UsageError> parsed = cli::ParseCliArguments(arguments);
  if (const auto* error = std::get_if<cli::UsageError>(&parsed)) return Usage(error->message);
  return Run(std::get<CliOptions>(parsed));
}
