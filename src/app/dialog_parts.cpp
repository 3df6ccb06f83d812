/*
 * Small builders that give the window's widgets a shared look and accessibility: a CJK font,
 * message labels that hide while empty, and buttons whose screen-reader name and description are
 * set when they are created.
 */
#include "app/dialog_parts.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>

namespace shengxia::app {

QFont ChineseFont(const QStringList& preferred, int pixel_size) {
  QFont font;
  // The fallback families come after the caller's, so a preferred face wins whenever it is
  // installed.
  font.setFamilies(preferred + QStringList{"WenQuanYi Micro Hei", "Noto Sans CJK SC"});
  font.setPixelSize(pixel_size);
  return font;
}

QLabel* MessageLabel(QWidget* parent, const char* name, bool problem) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromUtf8(name));
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  if (problem) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(palette);
  }
  label->hide();
  return label;
}

void ShowIn(QLabel* label, const QString& text) {
  label->setText(text);
  // The accessible name follows the text, so a screen reader reads the message itself rather than
  // a fixed name.
  label->setAccessibleName(text);
  label->setVisible(!text.isEmpty());
}

QPushButton* DescribedButton(QWidget* parent, const char* name, const char* text,
                             const char* description) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName(QString::fromUtf8(name));
  button->setAccessibleName(button->text());
  button->setAccessibleDescription(QString::fromUtf8(description));
  return button;
}

}  // namespace shengxia::app
