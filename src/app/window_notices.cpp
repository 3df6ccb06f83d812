#include "app/window_notices.h"

#include <future>
#include <memory>
#include <mutex>
#include <string>

#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include "app/qt_text.h"
#include "app/timed_message_box.h"
#include "app/window_thread.h"

namespace shengxia::app {
namespace {

std::function<void(QMessageBox&)>& StandardHook() {
  static std::function<void(QMessageBox&)> hook;
  return hook;
}

QMessageBox::Icon IconFor(int style) {
  switch (style & 0xF0) {
    case 16: return QMessageBox::Critical;
    case 32: return QMessageBox::Question;
    case 48: return QMessageBox::Warning;
    case 64: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

void SetStandardMessageHookForTesting(std::function<void(QMessageBox&)> hook) {
  StandardHook() = std::move(hook);
}

void WindowNotices::ShowStandard(std::string_view text, std::string_view title, int style) {
  if (QThread::currentThread() == window_->thread()) {
    // On the window thread itself the box runs its own event loop.
    QMessageBox box(IconFor(style), ToQString(title), ToQString(text), QMessageBox::Ok);
    QTimer::singleShot(0, &box, [&box] {
      if (StandardHook()) StandardHook()(box);
    });
    box.exec();
    return;
  }
  // The box may outlive this call by a moment (it is deleted later), so the
  // signal holds its own share of the promise and fulfils it once.
  auto closed = std::make_shared<std::promise<void>>();
  auto fulfilled = std::make_shared<std::once_flag>();
  std::future<void> waiting = closed->get_future();
  const std::string text_copy(text);
  const std::string title_copy(title);
  OnWindowThread<bool>(window_, std::function<bool()>([&] {
    auto* box = new QMessageBox(IconFor(style), ToQString(title_copy), ToQString(text_copy),
                                QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    QObject::connect(box, &QMessageBox::finished, [closed, fulfilled] {
      std::call_once(*fulfilled, [&] { closed->set_value(); });
    });
    box->show();
    if (StandardHook()) StandardHook()(*box);
    return true;
  }));
  waiting.wait();
}

void WindowNotices::ShowTimed(std::string_view text, std::string_view title, int style) {
  const std::string text_copy(text);
  const std::string title_copy(title);
  OnWindowThread<int>(window_, std::function<int()>([&] {
    return ShowTimedMessage(text_copy, style, title_copy);
  }));
}

}  // namespace shengxia::app
