// window_screenshot OUTPUT.png
//
// Builds the real main window, runs its start-up (with an info.json in a
// fresh temporary folder, so no saved credentials are shown) and saves a
// picture of it. Run on the offscreen platform by scripts/screenshot.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QPixmap>

#include "app/main_window.h"
#include "app/program_state.h"
#include "json/json_document.h"
#include "settings/credentials_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: window_screenshot OUTPUT.png\n", stderr);
    return 2;
  }
  QApplication application(argc, argv);
  char folder[] = "/tmp/shengxia-screenshot-XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    std::fputs("window_screenshot: no temporary folder\n", stderr);
    return 1;
  }
  shengxia::app::ProgramState state;
  shengxia::json::JsonDocument catalogue;
  shengxia::settings::CredentialsFile credentials(std::string(folder) + "/info.json");
  shengxia::app::MainWindow window(state, catalogue, credentials);
  window.RunStartUp();
  window.show();
  QApplication::processEvents();
  const bool saved = window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
  ::rmdir(folder);
  if (!saved) {
    std::fprintf(stderr, "window_screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
