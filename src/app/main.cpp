// The program: builds the window, runs its start-up and the event loop.

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "app/main_window.h"
#include "app/program_state.h"
#include "json/json_document.h"
#include "settings/credentials_file.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);

  shengxia::app::ProgramState state;
  shengxia::json::JsonDocument catalogue;
  shengxia::settings::CredentialsFile credentials(shengxia::settings::CredentialsFile::DefaultPath());

  shengxia::app::MainWindow window(state, catalogue, credentials);
  window.RunStartUp();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    window.move(area.center() - window.rect().center());
  }
  window.show();
  return QApplication::exec();
}
