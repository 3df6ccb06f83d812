#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/main_window.h"
#include "app/program_state.h"
#include "platform/bytes.h"
#include "platform/files/atomic_file.h"
#include "synthesis/audio_saving.h"
#include "synthesis/request_url.h"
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
  // A long text's joined audio, complete in its temporary file.
  struct JoinedAudio {
    platform::AtomicFile file;
    std::optional<double> seconds;
  };

  void StartWorker(void (Workflows::*run)());
  synthesis::GenerateOutput GenerateOutputFor(synthesis::NoticeSink& notices);
  // The connection for one run: the program's, with a start of the local
  // gateway of the run's own.
  synthesis::ServiceConnection RunConnection() const;
  // One request for the whole text: the audio, or null after the failure
  // was logged, shown and put in the status bar.
  std::shared_ptr<const platform::Bytes> Synthesize(
      const synthesis::SynthesisParameters& parameters, const synthesis::ServiceConnection& connection,
      std::string_view action, synthesis::NoticeSink& notices);
  // The pieces of a long text joined into a temporary file in `folder`, the
  // status bar following the pieces; nullopt after a failure was logged,
  // shown and put in the status bar (nothing is left in `folder` then).
  std::optional<JoinedAudio> SynthesizeLongText(const synthesis::SynthesisParameters& parameters,
                                                std::string_view utf8_text,
                                                const synthesis::ServiceConnection& connection,
                                                const std::filesystem::path& folder,
                                                std::string_view action,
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
