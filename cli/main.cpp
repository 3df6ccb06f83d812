// shengxia-cli: the window's "生 成" from the command line, for scripts and
// batches: the same catalogue, settings, request, splitting and joining,
// without Qt. See UsageText for the options.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "catalogue/role_voices.h"
#include "catalogue/voice_lookup.h"
#include "cli/batch_run.h"
#include "cli/cli_options.h"
#include "cli/progress_line.h"
#include "cli/service_settings.h"
#include "cli/standard_streams.h"
#include "cli/stop_signals.h"
#include "cli/temporary_files.h"
#include "cli/text_input.h"
#include "cli/text_request.h"
#include "cli/text_synthesis.h"
#include "platform/failure.h"
#include "platform/text/ascii_text.h"
#include "platform/text/utf_codec.h"
#include "settings/credentials_file.h"
#include "synthesis/lexicon.h"
#include "synthesis/output_naming.h"

namespace {

using namespace shengxia;
using cli::CliOptions;

constexpr int kWritten = 0;
constexpr int kSynthesisFailed = 1;
constexpr int kUsageError = 2;
constexpr int kWriteFailed = 3;
constexpr std::string_view kDefaultVoice = "Xiaoyun";
constexpr std::string_view kStandardInput = "标准输入";

int Usage(const std::string& message) {
  std::fprintf(stderr, "shengxia-cli: %s\n（shengxia-cli --help 列出全部选项）\n", message.c_str());
  return kUsageError;
}

// What a file name stands for in sentences.
std::string SourceName(const std::string& name) {
  return name == "-" ? std::string(kStandardInput) : name;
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

// How the program found its standard streams, and what the run shares
// with the stop signals' thread.
struct RunContext {
  cli::StandardStreams streams;
  cli::TemporaryFiles& temporaries;
  cli::ProgressLine& progress;
};

int RunBatchFile(const CliOptions& options, const cli::TextRequest& request, RunContext& run) {
  const std::optional<std::string> content = cli::ReadSource(*options.batch);
  if (!content) return Usage("无法读取 " + *options.batch);
  if (!platform::IsValidUtf8(*content)) return Usage(*options.batch + " 不是有效的 UTF-8 文本");
  const std::vector<cli::BatchLine> lines = cli::ReadBatchLines(*content);
  if (const auto error = cli::NulCharacterError(lines, SourceName(*options.batch))) {
    return Usage(*error);
  }
  return cli::RunBatch(lines, request, options.output.value_or("."),
                       static_cast<std::size_t>(options.jobs), options.quiet, run.temporaries,
                       run.progress);
}

int RunOneText(const CliOptions& options, const cli::TextRequest& request, RunContext& run) {
  std::string text;
  std::string source = "文本";
  if (options.text) {
    text = *options.text;
  } else {
    const std::string name = options.input.value_or("-");
    const std::optional<std::string> content = cli::ReadSource(name);
    if (!content) return Usage("无法读取 " + name);
    text = cli::WithoutTrailingLineBreak(*content);
    source = SourceName(name);
  }
  if (!platform::IsValidUtf8(text)) return Usage("文本不是有效的 UTF-8");
  if (const auto error = cli::NulCharacterError(text, source)) return Usage(*error);

  const bool to_stdout = options.output && *options.output == "-";
  if (to_stdout && run.streams.output_was_closed) {
    run.progress.Error("无法写入标准输出：标准输出已关闭，请用 -o 指定文件");
    return kWriteFailed;
  }
  const synthesis::PieceProgress follow = [&run](std::size_t done, std::size_t total) {
    run.progress.Show("正在合成 第 " + std::to_string(std::min(done + 1, total)) + "/" +
                      std::to_string(total) + " 段…");
  };
  run.progress.Show("正在合成…");
  const std::filesystem::path path =
      options.output.value_or(synthesis::MakeDefaultFileName() + "." + request.parameters.format);
  const cli::TextOutcome outcome =
      to_stdout ? cli::SynthesizeToStream(text, request, stdout, "标准输出", run.temporaries, follow)
                : cli::SynthesizeToFile(text, request, path, run.temporaries, follow);
  run.progress.Finish();
  if (!outcome) {
    // A text the options cannot use (nothing to speak, subtitles beside a
    // device) is the command line's mistake.
    if (outcome.failure().kind == platform::FailureKind::kInput) {
      return Usage(outcome.failure().message);
    }
    run.progress.Error(outcome.failure().message);
    return outcome.failure().kind == platform::FailureKind::kWrite ? kWriteFailed
                                                                   : kSynthesisFailed;
  }
  // The audio is written: a standard output nobody reads does not undo that.
  if (!to_stdout) std::printf("%s\n", path.c_str());
  return kWritten;
}

// The pronunciation list into `request`: --lexicon's, else the lexicon.txt
// beside info.json, unless --no-lexicon. A list named on the command line
// must be there and readable (a usage error otherwise); the usual one is
// left out with a warning when it cannot be read. Its skipped lines are
// one warning. The exit status when the run cannot go on.
std::optional<int> ReadLexicon(const CliOptions& options, cli::TextRequest& request,
                               RunContext& run) {
  if (options.no_lexicon) return std::nullopt;
  const std::filesystem::path path =
      options.lexicon ? std::filesystem::path(*options.lexicon)
                      : settings::CredentialsFile::DefaultPath().parent_path() /
                            synthesis::kLexiconFileName;
  std::error_code error;
  if (options.lexicon && !std::filesystem::is_regular_file(path, error)) {
    return Usage("找不到读音表 " + path.string());
  }
  platform::Result<synthesis::Lexicon> lexicon = synthesis::ReadLexiconFile(path);
  if (!lexicon) {
    if (options.lexicon) return Usage(lexicon.failure().message);
    run.progress.Error("shengxia-cli: 警告：" + lexicon.failure().message);
    return std::nullopt;
  }
  if (const std::optional<std::string> skipped = synthesis::SkippedLinesSentence(path, *lexicon)) {
    run.progress.Error("shengxia-cli: 警告：" + *skipped);
  }
  request.lexicon = std::make_shared<const synthesis::Lexicon>(std::move(*lexicon));
  return std::nullopt;
}

int Run(CliOptions options, RunContext& run) {
  if (options.help) {
    std::fputs(cli::UsageText().c_str(), stdout);
    return kWritten;
  }
  if (options.version) {
    std::printf("shengxia-cli %s\n", SHENGXIA_VERSION);
    return kWritten;
  }
  if (options.list_voices) return ListVoices();

  if (options.preset) {
    settings::CredentialsFile file(settings::CredentialsFile::DefaultPath());
    file.Load();
    if (const platform::Outcome applied = cli::ApplyPreset(options, file.Presets()); !applied) {
      return Usage(applied.failure().message);
    }
  }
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
  const platform::Result<cli::ServiceSettings> resolved = cli::ResolveServiceSettings(
      options, settings::CredentialsFile::DefaultPath(),
      [](const char* name) { return std::getenv(name); },
      [&run](std::string_view line) { run.progress.Error(line); });
  if (!resolved) return Usage(resolved.failure().message);
  cli::TextRequest request =
      cli::MakeTextRequest(options, *resolved, voice->voice_id, FormatFor(options));
  platform::Result<std::vector<synthesis::ScriptRole>> roles =
      catalogue::ResolveRoles(resolved->roles, request.voice);
  if (!roles) return Usage(roles.failure().message);
  request.roles = std::move(*roles);
  const std::optional<int> refused = ReadLexicon(options, request, run);
  if (refused) return *refused;
  return options.batch ? RunBatchFile(options, request, run) : RunOneText(options, request, run);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file or starts a thread.
  const cli::StandardStreams streams = cli::OpenClosedStandardStreams();
  cli::BlockStopSignals();

  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const platform::Result<CliOptions> parsed = cli::ParseCliArguments(arguments);
  if (!parsed) return Usage(parsed.failure().message);
  const CliOptions& options = *parsed;

  // Both live until the program ends: the stop signals' thread uses them.
  static cli::TemporaryFiles temporaries;
  static cli::ProgressLine progress(!options.quiet && ::isatty(STDERR_FILENO) != 0);
  cli::WatchStopSignals(temporaries, progress);
  RunContext run{streams, temporaries, progress};
  return Run(options, run);
}
