// startup_probe bare|main FOLDER
//
// One start-up, in a process of its own, for startup_bench: creates the
// application, then either a bare window with one label or the program's
// main window (start-up step included, with FOLDER/info.json as the
// credentials file), and quits right after the window's first paint. Prints
// the resident memory at that moment, in bytes.

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include "app/main_window.h"

namespace {

// Quits the application after the first paint of the watched window.
class FirstPaint : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool seen_ = false;
};

long ResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) * 1024;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: startup_probe bare|main FOLDER\n", stderr);
    return 2;
  }
  const std::string_view mode = argv[1];
  QApplication application(argc, argv);
  FirstPaint first_paint;

  shengxia::app::ProgramState state;
  shengxia::json::JsonDocument catalogue;
  shengxia::settings::CredentialsFile credentials(std::string(argv[2]) + "/info.json");
  std::unique_ptr<QWidget> window;
  if (mode == "main") {
    auto main_window = std::make_unique<shengxia::app::MainWindow>(state, catalogue, credentials);
    main_window->RunStartUp();
    window = std::move(main_window);
  } else {
    window = std::make_unique<QWidget>();
    window->resize(shengxia::app::MainWindow::kClientWidth, shengxia::app::MainWindow::kClientHeight);
    new QLabel(QStringLiteral("label"), window.get());
  }
  window->installEventFilter(&first_paint);
  window->show();
  const int result = QApplication::exec();
  std::printf("%ld\n", ResidentBytes());
  return result;
}
