#include "app/workflows.h"

#include <thread>

#include "app/main_window.h"
#include "app/qt_text.h"
#include "app/window_notices.h"
#include "app/window_thread.h"
#include "platform/files/locations.h"
#include "platform/text/cp936_codec.h"
#include "synthesis/audio_saving.h"
#include "synthesis/failure_log.h"
#include "synthesis/request_url.h"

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

// Sends the synthesis request; the answer's audio, or nullopt after the
// failure was logged and shown.
std::optional<platform::Bytes> Synthesize(const synthesis::SynthesisParameters& parameters,
                                          const synthesis::ServiceConnection& connection,
                                          std::string_view action, synthesis::NoticeSink& notices) {
  synthesis::SynthesisResult result = synthesis::RequestSynthesis(parameters, connection);
  if (!result.audio) {
    const synthesis::SynthesisFailure& failure = result.failure;
    synthesis::LogFailure(action, failure.endpoint, failure.summary);
    notices.ShowStandard(platform::Utf8ToCp936(failure.message), Text("生成错误"),
                         kInformationStyle);
  }
  return std::move(result.audio);
}

}  // namespace

Workflows::Workflows(MainWindow& window, ProgramState& state, std::filesystem::path run_directory,
                     synthesis::ServiceConnection connection)
    : window_(window), state_(state), run_directory_(std::move(run_directory)),
      connection_(std::move(connection)) {}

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

void Workflows::Generate() {
  WindowNotices notices(&window_);
  if (!SelectionComplete(state_, notices)) return;
  const MainWindow::RequestInputs inputs = OnWindowThread<MainWindow::RequestInputs>(
      &window_, [this] { return window_.ReadRequestInputs(); });
  const synthesis::SynthesisParameters parameters =
      Parameters(inputs, inputs.appkey, inputs.token);
  const std::optional<platform::Bytes> audio =
      Synthesize(parameters, connection_, "生成", notices);
  if (!audio) return;
  const synthesis::GenerateOutput output{
      .run_directory = run_directory_,
      .read_file_name = [this] {
        return OnWindowThread<std::string>(&window_, [this] { return window_.ReadFileName(); });
      },
      .notices = notices};
  synthesis::SaveGeneratedAudio(*audio, inputs.format, output);
}

void Workflows::TestPlay() {
  WindowNotices notices(&window_);
  if (!SelectionComplete(state_, notices)) return;
  const MainWindow::RequestInputs inputs = OnWindowThread<MainWindow::RequestInputs>(
      &window_, [this] { return window_.ReadRequestInputs(); });
  const synthesis::SynthesisParameters parameters =
      Parameters(inputs, state_.current_appkey.get(), state_.current_token.get());
  const std::optional<platform::Bytes> audio =
      Synthesize(parameters, connection_, "测试播放", notices);
  if (!audio) return;
  // Each run saves the body it received; the latest saved path is played.
  state_.last_audio.set(*audio);
  if (const auto path = synthesis::SaveTestPlayAudio(*audio, inputs.format, platform::TempDirectory())) {
    state_.pending_play_path.set(platform::TextFromPath(*path));
  }
}

}  // namespace shengxia::app
