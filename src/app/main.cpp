// The program: builds the window, runs its start-up and the event loop,
// then releases the shared state and the global objects in their order.

#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "app/main_window.h"
#include "app/program_state.h"
#include "app/workflows.h"
#include "platform/files/locations.h"
#include "json/json_document.h"
#include "player/media_player.h"
#include "settings/credentials_file.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);

  shengxia::app::ProgramState state;
  // The global objects, constructed in this order.
  auto player = std::make_unique<shengxia::player::MediaPlayer>();
  auto catalogue = std::make_unique<shengxia::json::JsonDocument>();
  auto credentials = std::make_unique<shengxia::settings::CredentialsFile>(
      shengxia::settings::CredentialsFile::DefaultPath());

  auto window = std::make_unique<shengxia::app::MainWindow>(state, *catalogue, *credentials);
  // Start-up: the player control fills its label (without one the program
  // carries on silently), then the credentials and the catalogue.
  QWidget* label = window->PlayerLabel();
  player->Create(label, 0, 0, label->width(), label->height(), 0);
  window->SetPlayer([&player](const std::string& path) {
    player->SetURL(path);
    player->GetControls().Play();
  });
  window->RunStartUp();
  shengxia::app::Workflows workflows(*window, state, shengxia::platform::RunDirectory(),
                                     credentials->Gateway());
  window->SetWorkflows(&workflows);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    window->move(screen->availableGeometry().center() - window->rect().center());
  }
  window->show();
  const int result = QApplication::exec();

  // Runs still under way end with the process: nothing they use is torn
  // down under them.
  if (shengxia::app::Workflows::RunningWorkers() > 0) {
    std::_Exit(result);
  }

  // At exit: the shared texts and bytes, then the global objects in their
  // construction order (the player's control goes with it), then the
  // window. Nothing is written at exit.
  window->SetPlayer({});
  state.ClearTexts();
  player.reset();
  catalogue.reset();
  credentials.reset();
  window.reset();
  return result;
}
