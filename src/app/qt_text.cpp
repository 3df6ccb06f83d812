/*
 * Converts between code page 936 program texts and QString by way of UTF-16, turns UTF-8 literals
 * into program texts, and hands UTF-8 to Qt.
 */
#include "app/qt_text.h"

#include "platform/text/cp936_codec.h"

namespace shengxia::app {

QString ToQString(std::string_view text) {
  return QString::fromStdU16String(platform::Cp936ToUtf16(text));
}

std::string FromQString(const QString& text) {
  return platform::Utf16ToCp936(text.toStdU16String());
}

std::string Text(std::string_view utf8) { return platform::Utf8ToCp936(utf8); }

QString FromUtf8(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace shengxia::app
