#include "app/workflows.h"

#include <thread>

#include "app/main_window.h"
#include "app/qt_text.h"
#include "app/run_status.h"
#include "app/window_notices.h"
#include "app/window_thread.h"
#include "platform/failure.h"
#include "platform/files/locations.h"
#include "platform/text/cp936_codec.h"
#include "synthesis/audio_saving.h"
#include "synthesis/failure_log.h"
#include "synthesis/request_url.h"
#include "synthesis/segment.h"
#include "synthesis/segment_run.h"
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

void ShowFailure(const platform::Failure& failure, std::string_view action,
                 synthesis::NoticeSink& notices) {
  synthesis::LogFailure(action, failure.where, failure.summary);
  notices.ShowStandard(platform::Utf8ToCp936(failure.message), Text("生成错误"),
                       kInformationStyle);
}

std::string FileNameText(const std::filesystem::path& path) {
  return platform::Cp936ToUtf8(platform::TextFromPath(path.filename()));
}

// A NUL character would end the text early on its way to the service, so
// the rest would be lost without a word: such a text is refused whole. The
// failure naming the character's place, or Done.
platform::Outcome TextAccepted(std::string_view utf8_text) {
  const std::size_t nul = utf8_text.find('\0');
  if (nul == std::string_view::npos) return platform::Done{};
  const std::size_t position = synthesis::CountCodePoints(utf8_text.substr(0, nul)) + 1;
  return platform::MakeFailure(platform::FailureKind::kInput,
                               "文本的第 " + std::to_string(position) +
                                   " 个字符是空字符（NUL），无法合成。请删除它后再试。");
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

platform::Result<synthesis::RunResult> Workflows::Run(
    const synthesis::SynthesisParameters& parameters, synthesis::AudioDestination& destination) {
  synthesis::RunSettings settings;
  settings.request = parameters;
  settings.connection = connection_;
  // A run tries to start the local gateway once, whatever it asks.
  settings.connection.gateway_start = std::make_shared<synthesis::GatewayStartAttempt>();
  const synthesis::SegmentVoice voice{.voice = platform::Cp936ToUtf8(parameters.voice),
                                      .volume = parameters.volume,
                                      .speech_rate = parameters.speech_rate,
                                      .pitch_rate = parameters.pitch_rate};
  return synthesis::SynthesizeRun(
      synthesis::PlainTextSegments(platform::Cp936ToUtf8(parameters.text), voice), settings,
      destination, [this](std::size_t done, std::size_t total) {
        if (done < total) window_.PostStatus(PieceStatus(done + 1, total));
      });
}

// A write failure gets the timed box, anything else the "生成错误" box; the
// status bar says the run failed before either appears.
void Workflows::ReportFailure(const platform::Failure& failure, std::string_view action,
                              synthesis::NoticeSink& notices) {
  window_.PostStatus(std::string(kStatusFailed));
  if (failure.kind == platform::FailureKind::kWrite) {
    synthesis::ReportWriteFailure(failure.where, notices);
  } else {
    ShowFailure(failure, action, notices);
  }
}

void Workflows::Generate() {
  WindowNotices notices(&window_);
  if (!SelectionComplete(state_, notices)) return;
  const MainWindow::RequestInputs inputs = OnWindowThread<MainWindow::RequestInputs>(
      &window_, [this] { return window_.ReadRequestInputs(); });
  const synthesis::SynthesisParameters parameters =
      Parameters(inputs, inputs.appkey, inputs.token);
  if (const platform::Outcome accepted = TextAccepted(platform::Cp936ToUtf8(inputs.text));
      !accepted) {
    window_.PostStatus(std::string(kStatusFailed));
    notices.ShowStandard(platform::Utf8ToCp936(accepted.failure().message), Text("生成错误"),
                         kInformationStyle);
    return;
  }
  window_.PostStatus(std::string(kStatusSynthesizing));
  const synthesis::GenerateOutput output = GenerateOutputFor(notices);
  synthesis::GeneratedAudioDestination destination(inputs.format, output);
  const platform::Result<synthesis::RunResult> result = Run(parameters, destination);
  if (!result) {
    ReportFailure(result.failure(), "生成", notices);
    return;
  }
  window_.PostStatus(SavedStatus(platform::Cp936ToUtf8(synthesis::FolderShown(
                                     result->file, inputs.format, name_folder_in_full_)),
                                 FileNameText(result->file), result->seconds));
  synthesis::ReportGenerated(result->file, inputs.format, output);
}

void Workflows::TestPlay() {
  WindowNotices notices(&window_);
  if (!SelectionComplete(state_, notices)) return;
  const MainWindow::RequestInputs inputs = OnWindowThread<MainWindow::RequestInputs>(
      &window_, [this] { return window_.ReadRequestInputs(); });
  const synthesis::SynthesisParameters parameters =
      Parameters(inputs, state_.current_appkey.get(), state_.current_token.get());
  if (const platform::Outcome accepted = TextAccepted(platform::Cp936ToUtf8(inputs.text));
      !accepted) {
    window_.PostStatus(std::string(kStatusFailed));
    notices.ShowStandard(platform::Utf8ToCp936(accepted.failure().message), Text("生成错误"),
                         kInformationStyle);
    return;
  }
  window_.PostStatus(std::string(kStatusSynthesizing));
  synthesis::TestPlayDestination destination(inputs.format, platform::TempDirectory());
  const platform::Result<synthesis::RunResult> result = Run(parameters, destination);
  if (!result) {
    ReportFailure(result.failure(), "测试播放", notices);
    return;
  }
  // Each run keeps the answer it received (a text of one request); the
  // latest saved path is played.
  if (result->answer) state_.last_audio.set(*result->answer);
  state_.pending_play_path.set(platform::TextFromPath(result->file));
  window_.PostStatus(PlayingStatus(FileNameText(result->file), result->seconds));
}

}  // namespace shengxia::app
