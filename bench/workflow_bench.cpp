// The generate run: from the click to the saved file for a 1 MiB audio
// answer from a loopback service (message boxes answered by the test
// hooks), against a bare libcurl GET plus a file write in the same run; and
// the window thread's longest stall while 20 runs overlap, seen by a 10 ms
// timer. Run it on the offscreen platform: QT_QPA_PLATFORM=offscreen.

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include "app/main_window.h"
#include "app/qt_text.h"
#include "app/timed_message_box.h"
#include "app/window_notices.h"
#include "app/workflows.h"
#include "test_support/fake_audio.h"
#include "test_support/loopback_server.h"
#include "test_support/scoped_temp_dir.h"

namespace {

using shengxia::app::MainWindow;
using shengxia::app::Workflows;

QApplication& Application() {
  static int argc = 1;
  static char name[] = "workflow_bench";
  static char* argv[] = {name, nullptr};
  static QApplication application(argc, argv);
  return application;
}

shengxia::testing::LoopbackServer& Service() {
  static shengxia::testing::LoopbackServer server;
  static const bool started = [] {
    // 1 MiB of samples in the asked format.
    static const shengxia::testing::PrebuiltAudio audio(std::string(1u << 20, '\x01'));
    server.server().Get("/stream/v1/tts", [](const httplib::Request& request,
                                             httplib::Response& response) {
      response.set_content(
          audio.For(request.get_param_value("format"), request.get_param_value("sample_rate")),
          "audio/mpeg");
    });
    return server.Start();
  }();
  if (!started) std::fputs("workflow_bench: the service did not start\n", stderr);
  return server;
}

// A window with its start-up done and a voice chosen, the runs' boxes
// answered at once and counted.
struct Program {
  Program() : credentials(folder.path() / "info.json") {
    Application();
    window = std::make_unique<MainWindow>(state, catalogue, credentials);
    window->RunStartUp();
    shengxia::synthesis::ServiceConnection connection;
    connection.gateway = Service().Url("");
    workflows = std::make_unique<Workflows>(*window, state, folder.path(), connection);
    window->SetWorkflows(workflows.get());
    state.selected_scene.set(shengxia::app::Text("通用场景"));
    state.selected_type.set(shengxia::app::Text("标准女声"));
    state.selected_voice.set("Xiaoyun");
    shengxia::app::SetStandardMessageHookForTesting([this](QMessageBox& box) {
      ++answered;
      box.button(QMessageBox::Ok)->click();
    });
  }
  ~Program() { shengxia::app::SetStandardMessageHookForTesting({}); }

  void WaitForAnswers(int count) {
    while (answered.load() < count || workflows->RunsUnderWay() > 0) {
      QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
  }

  shengxia::testing::ScopedTempDir folder;
  shengxia::app::ProgramState state;
  shengxia::json::JsonDocument catalogue;
  shengxia::settings::CredentialsFile credentials;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<Workflows> workflows;
  std::atomic<int> answered{0};
};

void GenerateFromClickToFile(benchmark::State& state) {
  Program program;
  auto* button = program.window->findChild<QPushButton*>(QString::fromUtf8("按钮_生成"));
  int runs = 0;
  for (auto _ : state) {
    button->click();
    program.WaitForAnswers(++runs);
  }
}

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

void BareGetAndWrite(benchmark::State& state) {
  shengxia::testing::ScopedTempDir folder;
  // The same answer a generate run gets: the window asks for 16 kHz WAV.
  const std::string url =
      Service().Url("/stream/v1/tts?format=wav&sample_rate=16000&voice=Xiaoyun");
  const std::string path = (folder.path() / "out.wav").string();
  for (auto _ : state) {
    CURL* easy = curl_easy_init();
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
      std::fwrite(body.data(), 1, body.size(), file);
      std::fclose(file);
    }
  }
}

void WindowStallWhile20RunsOverlap(benchmark::State& state) {
  Program program;
  auto* button = program.window->findChild<QPushButton*>(QString::fromUtf8("按钮_生成"));
  double worst_ms = 0;
  int runs = 0;
  for (auto _ : state) {
    QElapsedTimer since_tick;
    since_tick.start();
    qint64 longest_gap = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
      longest_gap = std::max(longest_gap, since_tick.restart());
    });
    probe.start(10);
    for (int i = 0; i < 20; ++i) button->click();
    runs += 20;
    program.WaitForAnswers(runs);
    probe.stop();
    worst_ms = std::max(worst_ms, static_cast<double>(longest_gap));
  }
  state.counters["longest_gap_ms"] = worst_ms;
}

BENCHMARK(BareGetAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GenerateFromClickToFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WindowStallWhile20RunsOverlap)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
