#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QWidget;

// Parts the window and its dialogs build alike. Window thread only.
namespace shengxia::app {

// The system's CJK face at `pixel_size` (the `preferred` families first,
// then whatever fontconfig offers for the named ones).
QFont ChineseFont(const QStringList& preferred, int pixel_size);

// A word-wrapped, selectable label named `name`, hidden until ShowIn gives
// it a text; red when it tells a `problem`.
QLabel* MessageLabel(QWidget* parent, const char* name, bool problem);

// Shows `text` in `label` (also as what a screen reader reads), or hides
// the label when `text` is empty.
void ShowIn(QLabel* label, const QString& text);

// A push button named `name` with `text`, spoken as its text and
// described by `description` (UTF-8 all).
QPushButton* DescribedButton(QWidget* parent, const char* name, const char* text,
                             const char* description);

}  // namespace shengxia::app
