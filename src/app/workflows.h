#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/main_window.h"
#include "app/program_state.h"
#include "platform/failure.h"
#include "synthesis/audio_destination.h"
#include "synthesis/audio_saving.h"
#include "synthesis/request_url.h"
#include "synthesis/segment_run.h"
#include "synthesis/synthesis_request.h"

namespace shengxia::app {

// The generate and test-play runs. Each click starts a worker thread that
// lives for one run and is never waited for; runs may overlap. Workers read
// the window through the window thread and show their messages through it.
class Workflows {
 public:
  // `run_directory` receives the generated files' <format>/ folders (beside
  // the program, or the music folder when installed: `name_folder_in_full`
  // makes the messages name that folder by its path); `connection` says
  // where the requests go.
  Workflows(MainWindow& window, ProgramState& state, std::filesystem::path run_directory,
            synthesis::ServiceConnection connection, bool name_folder_in_full = false);
  Workflows(const Workflows&) = delete;
  Workflows& operator=(const Workflows&) = delete;

  void StartGenerate();
  void StartTestPlay();

  // Runs on the calling thread (for tests and the worker threads).
  void Generate();
  void TestPlay();

  // Workers still running, process-wide.
  static int RunningWorkers();

 private:
  void StartWorker(void (Workflows::*run)());
  synthesis::GenerateOutput GenerateOutputFor(synthesis::NoticeSink& notices);
  // The run of the window's text into `destination`, the status bar
  // following its pieces. Its connection starts the local gateway at most
  // once.
  platform::Result<synthesis::RunResult> Run(const synthesis::SynthesisParameters& parameters,
                                             synthesis::AudioDestination& destination);
  // Logs and shows a failed run, the status bar saying so first.
  void ReportFailure(const platform::Failure& failure, std::string_view action,
                     synthesis::NoticeSink& notices);
  // The request's values: the window's inputs with the given credentials
  // and the shared voice and parameters.
  synthesis::SynthesisParameters Parameters(const MainWindow::RequestInputs& inputs,
                                            std::string appkey, std::string token) const;

  MainWindow& window_;
  ProgramState& state_;
  std::filesystem::path run_directory_;
  synthesis::ServiceConnection connection_;
  bool name_folder_in_full_;
};

}  // namespace shengxia::app
