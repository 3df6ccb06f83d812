// The program: assembles it, shows the window and runs the event loop, then
// releases everything in its order.

#include <cstdlib>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "app/program.h"
#include "platform/files/locations.h"
#include "settings/credentials_file.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);

  shengxia::app::Program program(shengxia::settings::CredentialsFile::DefaultPath(),
                                 shengxia::platform::RunDirectory());
  shengxia::app::MainWindow& window = program.window();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    window.move(screen->availableGeometry().center() - window.rect().center());
  }
  window.show();
  const int result = QApplication::exec();

  // Runs still under way end with the process: nothing they use is torn
  // down under them.
  if (shengxia::app::Workflows::RunningWorkers() > 0) {
    std::_Exit(result);
  }
  program.Shutdown();
  return result;
}
