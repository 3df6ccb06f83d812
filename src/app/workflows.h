#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <memory>
#include <string>
#include <thread>

#include <QObject>

#include "app/main_window.h"
#include "app/program_state.h"
#include "platform/failure.h"
#include "settings/history_file.h"
#include "synthesis/script.h"
#include "synthesis/segment_run.h"
#include "synthesis/synthesis_request.h"

namespace shengxia::app {

// The generate and test-play runs. A click reads the window's inputs there
// and then, on the window thread, starts the run on a thread of its own.
// The run touches no widget: its progress and its outcome come back to the
// window thread as queued calls, which show them. Runs may overlap.
//
// Destroying the workflows (the window has closed) stops the runs under
// way and waits for them: their requests are abandoned, their temporary
// files removed, and nothing appears under a final name.
//
// Window thread only.
class Workflows {
 public:
  // `run_directory` receives the generated files' <format>/ folders (beside
  // the program, or the music folder when installed: `name_folder_in_full`
  // makes the messages name that folder by its path); `connection` says
  // where the requests go; `cue_limit` is the most characters of a
  // subtitle cue.
  Workflows(MainWindow& window, ProgramState& state, std::filesystem::path run_directory,
            synthesis::ServiceConnection connection, bool name_folder_in_full = false,
            std::size_t cue_limit = synthesis::kDefaultCueLimit);
  Workflows(const Workflows&) = delete;
  Workflows& operator=(const Workflows&) = delete;
  ~Workflows();

  // The handlers of "生 成" and "测试播放".
  void StartGenerate();
  void StartTestPlay();
  // 试听 of the roles dialog: a test play of a short sample in `role`'s
  // voice.
  void StartAudition(const settings::RoleSetting& role);

  // Where each file 生 成 saves is recorded; none: nowhere.
  void SetHistory(settings::HistoryFile* history) { history_ = history; }

  // Runs started whose outcome the window has not shown yet.
  std::size_t RunsUnderWay() const { return runs_.size(); }

 private:
  enum class Kind { kGenerate, kTestPlay, kAudition };
  struct Run {
    std::uint64_t id;
    std::jthread thread;
  };

  struct Job;

  // Starts a run of `kind` on the window's inputs; an audition speaks
  // `inputs_text` in `voice` instead.
  void Start(Kind kind, std::optional<std::string> inputs_text = std::nullopt,
             std::optional<synthesis::SegmentVoice> voice = std::nullopt);
  // The run's segments, settings and destination for `inputs`, spoken by
  // `voice` (and the roles) with `lexicon` applied; kInput when the text
  // holds nothing to speak or a role's voice is unknown.
  platform::Result<std::shared_ptr<Job>> MakeJob(Kind kind,
                                                 const MainWindow::RequestInputs& inputs,
                                                 const synthesis::SegmentVoice& voice,
                                                 const synthesis::Lexicon& lexicon) const;
  // The voice of the window's controls.
  synthesis::SegmentVoice WindowVoice() const;
  // On the window thread: shows how run `id` ended, then forgets the run.
  void Finish(std::uint64_t id, Kind kind, const MainWindow::RequestInputs& inputs,
              const Job& job, const platform::Result<synthesis::RunResult>& result);
  void ReportFailure(const platform::Failure& failure, Kind kind);
  void ShowGenerated(const synthesis::RunResult& result, const MainWindow::RequestInputs& inputs,
                     const Job& job);
  // Adds the saved file to `history`, on the run's thread: the file is read
  // and written there, under its lock. What the user must be told: a
  // history kept aside, or one that cannot be written.
  static std::optional<std::string> Record(settings::HistoryFile& history,
                                           const synthesis::RunResult& result,
                                           const MainWindow::RequestInputs& inputs, const Job& job);
  void ShowTestPlay(const synthesis::RunResult& result, const MainWindow::RequestInputs& inputs,
                    const Job& job);

  MainWindow& window_;
  ProgramState& state_;
  std::filesystem::path run_directory_;
  synthesis::ServiceConnection connection_;
  bool name_folder_in_full_;
  std::size_t cue_limit_;
  settings::HistoryFile* history_ = nullptr;
  // Receives the runs' queued calls; lives on the window thread.
  QObject window_thread_;
  std::list<Run> runs_;
  std::uint64_t next_run_ = 0;
};

}  // namespace shengxia::app
