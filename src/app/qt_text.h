#pragma once

#include <string>
#include <string_view>

#include <QString>

// Program texts (code page 936) across the Qt boundary.
namespace shengxia::app {

QString ToQString(std::string_view text);
std::string FromQString(const QString& text);
// A UTF-8 literal of this source as a program text.
std::string Text(std::string_view utf8);
// A UTF-8 text (not a program text) for Qt.
QString FromUtf8(std::string_view utf8);

}  // namespace shengxia::app
