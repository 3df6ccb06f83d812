#pragma once

#include <filesystem>
#include <memory>

#include "app/main_window.h"
#include "app/program_state.h"
#include "app/workflows.h"
#include "json/json_document.h"
#include "player/media_player.h"
#include "settings/credentials_file.h"
#include "settings/history_file.h"

// The whole program short of its event loop: the shared state, the global
// objects in their order (player, catalogue, credentials), the window with
// the player control in its label, the start-up and the workflows. The
// program's entry and the end-to-end tests assemble it the same way.
// GUI thread only; needs a QApplication.
namespace shengxia::app {

class Program {
 public:
  // `credentials_path` is info.json; saved audio goes under `run_directory`
  // (see Workflows for `name_folder_in_full`). Requests to the built-in
  // default address start the local gateway when nothing answers there.
  // The history goes to `history_path`, by default history.json beside
  // info.json.
  Program(const std::filesystem::path& credentials_path, std::filesystem::path run_directory,
          bool name_folder_in_full = false, std::filesystem::path history_path = {});
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  // The exit sequence of Shutdown, unless it ran already.
  ~Program();

  MainWindow& window() { return *window_; }
  ProgramState& state() { return state_; }
  player::MediaPlayer& player() { return *player_; }
  Workflows& workflows() { return *workflows_; }

  // The exit sequence: the runs under way are stopped and waited for (their
  // requests abandoned, their temporary files removed), then the shared
  // texts and bytes go, then the global objects in their construction order
  // (the player's control goes with it), then the window. Nothing is
  // written at exit.
  void Shutdown();

 private:
  ProgramState state_;
  std::unique_ptr<player::MediaPlayer> player_;
  std::unique_ptr<json::JsonDocument> catalogue_;
  std::unique_ptr<settings::CredentialsFile> credentials_;
  std::unique_ptr<settings::HistoryFile> history_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<Workflows> workflows_;
};

}  // namespace shengxia::app
