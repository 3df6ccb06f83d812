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
#include "settings/credentials_file.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);

  shengxia::app::ProgramState state;
  // The global objects, constructed in this order (the player joins them
  // with the embedded player control).
  auto catalogue = std::make_unique<shengxia::json::JsonDocument>();
  auto credentials = std::make_unique<shengxia::settings::CredentialsFile>(
      shengxia::settings::CredentialsFile::DefaultPath());

  auto window = std::make_unique<shengxia::app::MainWindow>(state, *catalogue, *credentials);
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

  // At exit: the window, then the shared texts and bytes, then the global
  // objects in their construction order. Nothing is written at exit.
  window.reset();
  state.ClearTexts();
  catalogue.reset();
  credentials.reset();
  return result;
}
