#include "app/window_notices.h"

#include <algorithm>
#include <climits>
#include <string>

#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>

#include "app/qt_text.h"
#include "app/timed_message_box.h"
#include "platform/text/cp936_codec.h"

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

// A text taller than half the screen (a service's error page) is shown in a
// scrolling view in the label's place, so that the box and its button stay
// on the screen. The label keeps the text (QMessageBox::text()).
void FitTextToScreen(QMessageBox& box) {
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  const QScreen* screen = box.screen();
  if (label == nullptr || grid == nullptr || screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  const int width = std::min(available.width() * 3 / 5, 640);
  const int height = available.height() / 2;
  const QRect needed = label->fontMetrics().boundingRect(
      QRect(0, 0, width, INT_MAX / 2), Qt::TextWordWrap | Qt::TextWrapAnywhere, label->text());
  if (needed.height() <= height) return;
  int row = 0;
  int column = 0;
  int row_span = 0;
  int column_span = 0;
  grid->getItemPosition(grid->indexOf(label), &row, &column, &row_span, &column_span);
  auto* view = new QPlainTextEdit(label->text(), &box);
  view->setObjectName(QStringLiteral("notice_text_view"));
  view->setReadOnly(true);
  view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  view->setFrameShape(QFrame::NoFrame);
  view->viewport()->setBackgroundRole(QPalette::Window);
  view->setFixedSize(width, height);
  label->hide();
  grid->addWidget(view, row, column, row_span, column_span);
}

// A standard box: the text as plain text (a service's HTML error page is
// shown as it came, not laid out), kept within the screen.
void PrepareStandardBox(QMessageBox& box) {
  box.setTextFormat(Qt::PlainText);
  FitTextToScreen(box);
}

}  // namespace

void SetStandardMessageHookForTesting(std::function<void(QMessageBox&)> hook) {
  StandardHook() = std::move(hook);
}

void WindowNotices::ShowStandard(std::string_view text, std::string_view title, int style) {
  auto* box = new QMessageBox(IconFor(style), FromUtf8(title), FromUtf8(text), QMessageBox::Ok);
  PrepareStandardBox(*box);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  box->show();
  if (StandardHook()) StandardHook()(*box);
}

void WindowNotices::ShowTimed(std::string_view text, std::string_view title, int style) {
  ShowTimedMessage(platform::Utf8ToCp936(text), style, platform::Utf8ToCp936(title));
}

}  // namespace shengxia::app
