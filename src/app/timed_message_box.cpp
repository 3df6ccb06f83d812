#include "app/timed_message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/text/cp936_codec.h"

namespace shengxia::app {
namespace {

constexpr int kDefaultStyle = 0;
constexpr int kDefaultOwnerSearchMs = 1000;
constexpr int kDefaultTimeoutMs = 5000;

TimedMessageHook& TestHook() {
  static TimedMessageHook hook;
  return hook;
}

QString FromCp936(std::string_view text) {
  return QString::fromStdU16String(platform::Cp936ToUtf16(text));
}

QMessageBox::StandardButtons ButtonsForStyle(int style) {
  switch (style & 0x0F) {
    case 1: return QMessageBox::Ok | QMessageBox::Cancel;
    case 2: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case 3: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case 4: return QMessageBox::Yes | QMessageBox::No;
    case 5: return QMessageBox::Retry | QMessageBox::Cancel;
    default: return QMessageBox::Ok;
  }
}

// The button that has the focus when the box opens: the first one of the set.
QMessageBox::StandardButton DefaultButtonForStyle(int style) {
  switch (style & 0x0F) {
    case 2: return QMessageBox::Abort;
    case 3:
    case 4: return QMessageBox::Yes;
    case 5: return QMessageBox::Retry;
    default: return QMessageBox::Ok;
  }
}

QMessageBox::Icon IconForStyle(int style) {
  switch (style & 0xF0) {
    case 0x10: return QMessageBox::Critical;
    case 0x20: return QMessageBox::Question;
    case 0x30: return QMessageBox::Warning;
    case 0x40: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// The standard result code of a button, minus one.
int ResultForButton(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Ok: return 0;
    case QMessageBox::Cancel: return 1;
    case QMessageBox::Abort: return 2;
    case QMessageBox::Retry: return 3;
    case QMessageBox::Ignore: return 4;
    case QMessageBox::Yes: return 5;
    case QMessageBox::No: return 6;
    default: return kTimedMessageFailed;
  }
}

bool OnGuiThread() {
  const QCoreApplication* const application = QCoreApplication::instance();
  return qobject_cast<const QApplication*>(application) != nullptr &&
         QThread::currentThread() == application->thread();
}

}  // namespace

int ShowTimedMessage(std::string_view text, std::optional<int> style,
                     std::optional<std::string_view> title, std::optional<QWidget*> owner,
                     std::optional<int> timeout_ms) {
  if (!OnGuiThread()) {
    qWarning("ShowTimedMessage called off the GUI thread; no box shown");
    return kTimedMessageFailed;
  }
  const int box_style = style.value_or(kDefaultStyle);
  QWidget* const owner_widget =
      owner.has_value() ? *owner : FindProcessWindow(kDefaultOwnerSearchMs);
  QWidget* const owner_window = owner_widget != nullptr ? owner_widget->window() : nullptr;

  bool expired = false;
  // With an owner the box is also the owner's child, so destroying the owner
  // while the box is open destroys the box; `alive` tells us when that happened.
  auto box = std::make_unique<QMessageBox>(owner_window);
  const QPointer<QMessageBox> alive(box.get());
  box->setWindowModality(owner_window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  box->setWindowTitle(title.has_value() ? FromCp936(*title) : QStringLiteral("友情提醒"));
  box->setText(FromCp936(text));
  box->setIcon(IconForStyle(box_style));
  box->setStandardButtons(ButtonsForStyle(box_style));
  box->setDefaultButton(DefaultButtonForStyle(box_style));

  auto* const timer = new QTimer(box.get());
  timer->setObjectName(kTimedMessageTimerName);
  timer->setSingleShot(true);
  timer->setInterval(timeout_ms.value_or(kDefaultTimeoutMs));
  QObject::connect(timer, &QTimer::timeout, box.get(), [&expired, dialog = box.get()] {
    expired = true;
    dialog->done(QDialog::Rejected);
  });
  if (timer->interval() > 0) timer->start();

  // Queued, so it runs inside exec()'s loop once the box is on screen.
  QTimer::singleShot(0, box.get(), [dialog = box.get()] {
    const TimedMessageHook hook = TestHook();  // a copy: the hook may replace itself
    if (hook) hook(*dialog);
  });

  box->exec();
  if (!alive) {
    (void)box.release();  // already deleted together with its owner
    return kTimedMessageFailed;
  }
  if (expired) return kTimedMessageExpired;
  QAbstractButton* const clicked = box->clickedButton();
  return clicked != nullptr ? ResultForButton(box->standardButton(clicked)) : kTimedMessageFailed;
}

QWidget* FindProcessWindow(int limit_ms) {
  if (!OnGuiThread()) return nullptr;
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto found = std::find_if(windows.cbegin(), windows.cend(),
                                    [](const QWidget* widget) { return widget->isVisible(); });
    if (found != windows.cend()) return *found;
    if (clock.elapsed() >= limit_ms) return nullptr;
    QCoreApplication::processEvents();
    // A short pause between looks so that waiting for a window does not keep
    // a core busy; far below the granularity callers care about.
    QThread::msleep(1);
  }
}

void SetTimedMessageHookForTesting(TimedMessageHook hook) { TestHook() = std::move(hook); }

}  // namespace shengxia::app
