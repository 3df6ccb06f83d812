#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace shengxia::app {

// A number box: a line edit with centred text and, at its right edge, an
// up-down spinner 18 pixels wide and as high as the box.
//
// Typing accepts only "-" and the digits 0-9; other typed or pasted
// characters are dropped. Text set with setText() is taken as it is.
//
// The spinner works between 0 and 100: a step up turns the value v (read
// with ReadValue) into v + 1 when that lies in [0, 100] and into 0
// otherwise; a step down into v - 1 when that lies in [0, 100] and into 100
// otherwise. After a step the box holds the new value, all its text is
// selected and it has the focus.
//
// The caller names the widget; its parts follow the name: <name>_edit,
// <name>_up and <name>_down.
class NumericBox : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMinimum = 0;
  static constexpr int kMaximum = 100;
  static constexpr int kSpinnerWidth = 18;

  explicit NumericBox(QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);

  // What a spinner click does.
  void StepUp();
  void StepDown();

  // The number at the start of `text`: full-width forms (U+FF01..U+FF5E,
  // U+3000) are read as their half-width forms, leading white space is
  // skipped, then an optional sign and decimal digits up to the first other
  // character. No digits gives 0; values beyond int saturate.
  static int ReadValue(const QString& text);

 signals:
  // Raised on every change of the text, whether typed or set by code.
  void textChanged(const QString& text);

 private:
  class TypedTextFilter;

  void NameParts();
  void ShowStepResult(int value);

  QLineEdit* edit_;
  TypedTextFilter* filter_;
  QToolButton* up_;
  QToolButton* down_;
  // The text textChanged last reported. The typing filter's correction can
  // make QLineEdit report the same text again; that is no change.
  QString reported_text_;
};

}  // namespace shengxia::app
