#include "app/workflows.h"

#include <thread>

#include "app/main_window.h"
#include "app/qt_text.h"
#include "app/run_status.h"
#include "app/window_notices.h"
#include "app/window_thread.h"
#include "platform/files/atomic_file.h"
#include "platform/files/locations.h"
#include "platform/text/cp936_codec.h"
#include "audio/audio_duration.h"
#include "audio/audio_join.h"
#include "synthesis/audio_saving.h"
#include "synthesis/failure_log.h"
#include "synthesis/long_text_synthesis.h"
#include "synthesis/request_url.h"
#include "synthesis/text_splitting.h"

namespace shengxia::app {
namespace {

std::atomic<int> g_running_workers{0};
constexpr int kInformationStyle = 64;

// The three selection checks, in order; false after the first failing one
// has been reported.
bool SelectionComplete(const ProgramState& state, synthesis::NoticeSink& notices) {
  const char* missing = nullptr;
  if (state.selected_scene.get().empty()) {
    missing = "场景未选择.请先选择";
  } else if (state.selected_type.get().empty()) {
    missing = "类型未选择.请先选择";
  } else if (state.selected_voice.get().empty()) {
    missing = "发音未选择.请先选择";
  }
  if (missing != nullptr) {
    notices.ShowStandard(Text(missing), Text("提示"), kInformationStyle);
    return false;
  }
  return true;
}

void ShowFailure(const synthesis::SynthesisFailure& failure, std::string_view action,
                 synthesis::NoticeSink& notices) {
  synthesis::LogFailure(action, failure.endpoint, failure.summary);
  notices.ShowStandard(platform::Utf8ToCp936(failure.message), Text("生成错误"),
                       kInformationStyle);
}

audio::AudioFormat FormatOf(std::string_view name) {
  return audio::AudioFormatNamed(name).value_or(audio::AudioFormat::kPcm);
}

std::optional<double> SecondsOf(std::span<const std::uint8_t> audio,
                                const synthesis::SynthesisParameters& parameters) {
  return audio::AudioSeconds(FormatOf(parameters.format), audio,
                                 synthesis::SampleRateOf(parameters.sample_rate));
}

std::string FileNameText(const std::filesystem::path& path) {
  return platform::Cp936ToUtf8(platform::TextFromPath(path.filename()));
}

// A NUL character would end the text early on its way to the service, so
// the rest would be lost without a word: such a text is refused whole.
bool TextAccepted(std::string_view utf8_text, synthesis::NoticeSink& notices) {
  const std::size_t nul = utf8_text.find('\0');
  if (nul == std::string_view::npos) return true;
  const std::size_t position = synthesis::CountCodePoints(utf8_text.substr(0, nul)) + 1;
  notices.ShowStandard(Text("文本的第 " + std::to_string(position) +
                            " 个字符是空字符（NUL），无法合成。请删除它后再试。"),
                       Text("生成错误"), kInformationStyle);
  return false;
}

}  // namespace

Workflows::Workflows(MainWindow& window, ProgramState& state, std::filesystem::path run_directory,
                     synthesis::ServiceConnection connection, bool name_folder_in_full)
    : window_(window), state_(state), run_directory_(std::move(run_directory)),
      connection_(std::move(connection)), name_folder_in_full_(name_folder_in_full) {}

int Workflows::RunningWorkers() { return g_running_workers.load(); }

void Workflows::StartGenerate() { StartWorker(&Workflows::Generate); }

void Workflows::StartTestPlay() { StartWorker(&Workflows::TestPlay); }

void Workflows::StartWorker(void (Workflows::*run)()) {
  ++g_running_workers;
  std::thread([this, run] {
    (this->*run)();
    --g_running_workers;
  }).detach();
}

synthesis::SynthesisParameters Workflows::Parameters(const MainWindow::RequestInputs& inputs,
                                                     std::string appkey, std::string token) const {
  return {.appkey = std::move(appkey),
          .token = std::move(token),
          .text = inputs.text,
          .format = inputs.format,
          .sample_rate = inputs.sample_rate,
          .voice = state_.selected_voice.get(),
          .volume = state_.volume,
          .speech_rate = state_.speech_rate,
          .pitch_rate = state_.pitch_rate};
}

synthesis::GenerateOutput Workflows::GenerateOutputFor(synthesis::NoticeSink& notices) {
  return {.run_directory = run_directory_,
          .read_file_name =
              [this] {
                return OnWindowThread<std::string>(&window_,
                                                   [this] { return window_.ReadFileName(); });
              },
          .notices = notices,
          .name_folder_in_full = name_folder_in_full_};
}

synthesis::ServiceConnection Workflows::RunConnection() const {
  synthesis::ServiceConnection connection = connection_;
  connection.gateway_start = std::make_shared<synthesis::GatewayStartAttempt>();
  return connection;
}

std::shared_ptr<const platform::Bytes> Workflows::Synthesize(
    const synthesis::SynthesisParameters& parameters, const synthesis::ServiceConnection& connection,
    std::string_view action, synthesis::NoticeSink& notices) {
  synthesis::SynthesisResult result = synthesis::RequestSynthesis(parameters, connection);
  if (!result.audio) {
    ShowFailure(result.failure, action, notices);
    window_.PostStatus(std::string(kStatusFailed));
  }
  return std::move(result.audio);
}

std::optional<Workflows::JoinedAudio> Workflows::SynthesizeLongText(
    const synthesis::SynthesisParameters& parameters, std::string_view utf8_text,
    const synthesis::ServiceConnection& connection, const std::filesystem::path& folder,
    std::string_view action, synthesis::NoticeSink& notices) {
  std::optional<platform::AtomicFile> file = platform::AtomicFile::Create(folder);
  if (!file) {
    synthesis::ReportWriteFailure(folder, notices);
    window_.PostStatus(std::string(kStatusFailed));
    return std::nullopt;
  }
  audio::AudioJoiner joiner(FormatOf(parameters.format),
                            synthesis::SampleRateOf(parameters.sample_rate), *file);
  const synthesis::LongTextOutcome outcome = synthesis::SynthesizeLongText(
      parameters, utf8_text, connection, joiner, [this](std::size_t done, std::size_t total) {
        if (done < total) window_.PostStatus(PieceStatus(done + 1, total));
      });
  if (outcome.failure && outcome.write_failed) {
    file->Discard();
    synthesis::ReportWriteFailure(folder, notices);
    window_.PostStatus(std::string(kStatusFailed));
    return std::nullopt;
  }
  if (outcome.failure) {
    file->Discard();
    ShowFailure(*outcome.failure, action, notices);
    window_.PostStatus(std::string(kStatusFailed));
    return std::nullopt;
  }
  if (!joiner.Finish()) {
    file->Discard();
    synthesis::ReportWriteFailure(folder, notices);
    window_.PostStatus(std::string(kStatusFailed));
    return std::nullopt;
  }
  return JoinedAudio{std::move(*file), outcome.seconds};
}

void Workflows::Generate() {
  WindowNotices notices(&window_);
  if (!SelectionComplete(state_, notices)) return;
  const MainWindow::RequestInputs inputs = OnWindowThread<MainWindow::RequestInputs>(
      &window_, [this] { return window_.ReadRequestInputs(); });
  const synthesis::SynthesisParameters parameters =
      Parameters(inputs, inputs.appkey, inputs.token);
  window_.PostStatus(std::string(kStatusSynthesizing));
  const synthesis::GenerateOutput output = GenerateOutputFor(notices);

  const std::string utf8_text = platform::Cp936ToUtf8(inputs.text);
  if (!TextAccepted(utf8_text, notices)) {
    window_.PostStatus(std::string(kStatusFailed));
    return;
  }
  const synthesis::ServiceConnection connection = RunConnection();
  std::optional<std::filesystem::path> saved;
  std::optional<double> seconds;
  if (!synthesis::IsLongText(utf8_text, connection.piece_limit)) {
    const std::shared_ptr<const platform::Bytes> audio =
        Synthesize(parameters, connection, "生成", notices);
    if (!audio) return;
    saved = synthesis::SaveGeneratedAudio(*audio, inputs.format, output);
    seconds = SecondsOf(*audio, parameters);
  } else {
    const std::filesystem::path folder =
        synthesis::GeneratedAudioFolder(run_directory_, inputs.format);
    std::optional<JoinedAudio> joined =
        SynthesizeLongText(parameters, utf8_text, connection, folder, "生成", notices);
    if (!joined) return;
    saved = synthesis::CommitGeneratedAudio(joined->file, inputs.format, output);
    seconds = joined->seconds;
  }
  window_.PostStatus(
      saved ? SavedStatus(platform::Cp936ToUtf8(synthesis::FolderShown(*saved, inputs.format,
                                                                        name_folder_in_full_)),
                          FileNameText(*saved), seconds)
            : std::string(kStatusFailed));
}

void Workflows::TestPlay() {
  WindowNotices notices(&window_);
  if (!SelectionComplete(state_, notices)) return;
  const MainWindow::RequestInputs inputs = OnWindowThread<MainWindow::RequestInputs>(
      &window_, [this] { return window_.ReadRequestInputs(); });
  const synthesis::SynthesisParameters parameters =
      Parameters(inputs, state_.current_appkey.get(), state_.current_token.get());
  window_.PostStatus(std::string(kStatusSynthesizing));

  const std::string utf8_text = platform::Cp936ToUtf8(inputs.text);
  if (!TextAccepted(utf8_text, notices)) {
    window_.PostStatus(std::string(kStatusFailed));
    return;
  }
  const synthesis::ServiceConnection connection = RunConnection();
  std::optional<std::filesystem::path> saved;
  std::optional<double> seconds;
  if (!synthesis::IsLongText(utf8_text, connection.piece_limit)) {
    const std::shared_ptr<const platform::Bytes> audio =
        Synthesize(parameters, connection, "测试播放", notices);
    if (!audio) return;
    // Each run saves the body it received; the latest saved path is played.
    state_.last_audio.set(*audio);
    saved = synthesis::SaveTestPlayAudio(*audio, inputs.format, platform::TempDirectory());
    seconds = SecondsOf(*audio, parameters);
  } else {
    // The joined audio of a long text goes straight to its file; it is not
    // held in memory as a whole.
    const std::filesystem::path folder = platform::TempDirectory();
    std::optional<JoinedAudio> joined =
        SynthesizeLongText(parameters, utf8_text, connection, folder, "测试播放", notices);
    if (!joined) return;
    saved = synthesis::CommitTestPlayAudio(joined->file, inputs.format, folder);
    seconds = joined->seconds;
  }
  if (!saved) {
    window_.PostStatus(std::string(kStatusFailed));
    return;
  }
  state_.pending_play_path.set(platform::TextFromPath(*saved));
  window_.PostStatus(PlayingStatus(FileNameText(*saved), seconds));
}

}  // namespace shengxia::app
