// The program: assembles it, shows the window and runs the event loop, then
// releases everything in its order.

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

#include "app/program.h"
#include "platform/files/app_locations.h"
#include "platform/files/directories.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // The program's id names its desktop entry (org.shengxia.Shengxia.desktop)
  // and its icon; as the desktop file name it is the Wayland app id, as the
  // application name the X11 window class, so that the desktop matches the
  // window to its entry either way. No display name is set: Qt would append
  // it to every window's title on X11 ("… — 声匣语音合成"), and the windows
  // name themselves.
  QApplication::setApplicationName(QStringLiteral("org.shengxia.Shengxia"));
  QGuiApplication::setDesktopFileName(QStringLiteral("org.shengxia.Shengxia"));
  // Compiled in, so that the window shows it in portable use too.
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/org.shengxia.Shengxia.png")));

  // Beside the program in portable use; in the user's folders when installed.
  const shengxia::platform::AppLocations locations = shengxia::platform::CurrentAppLocations();
  if (locations.installed) {
    shengxia::platform::EnsurePrivateDirectory(locations.settings_file.parent_path());
  }
  shengxia::app::Program program(
      locations.settings_file, locations.output_root, locations.installed,
      locations.data_folder / shengxia::settings::HistoryFile::kFileName);
  shengxia::app::MainWindow& window = program.window();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    window.move(screen->availableGeometry().center() - window.rect().center());
  }
  window.show();
  const int result = QApplication::exec();
  program.Shutdown();
  return result;
}
