/*
 * Converts UTF-8 response bytes to cleaned UTF-8 or code page 936 by decoding to UTF-16 first, so
 * both outputs replace invalid sequences the same way.
 */
#include "http/code_page_text.h"

#include <string_view>

#include "platform/text/cp936_codec.h"
#include "platform/text/utf_codec.h"

namespace shengxia::http {

std::string Utf8ToCodePage(std::span<const std::uint8_t> bytes,
                           std::optional<std::int32_t> code_page) {
  if (bytes.empty()) {
    return {};
  }
  const std::u16string units = platform::Utf8ToUtf16(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (units.empty()) {
    return {};
  }
  // A missing code page counts as 936, and so does 0; only 65001 selects UTF-8.
  if (code_page.value_or(936) == 65001) {
    return platform::Utf16ToUtf8(units);
  }
  return platform::Utf16ToCp936(units);
}

}  // namespace shengxia::http
