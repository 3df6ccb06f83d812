/*
 * Converts between code page 936 text and UTF-16 through the platform codec, cutting each input at
 * its first zero; the optional overload keeps an absent text absent.
 */
#include "json/text_form.h"

#include "platform/text/cp936_codec.h"

namespace shengxia::json {

std::u16string WideFromText(std::string_view text) {
  return platform::Cp936ToUtf16(text.substr(0, text.find('\0')));
}

std::string TextFromWide(std::u16string_view wide) {
  return platform::Utf16ToCp936(UpToZero(wide));
}

std::u16string_view UpToZero(std::u16string_view wide) {
  return wide.substr(0, wide.find(u'\0'));
}

std::optional<std::u16string> WideFromText(std::optional<std::string_view> text) {
  if (!text) {
    return std::nullopt;
  }
  return WideFromText(*text);
}

}  // namespace shengxia::json
