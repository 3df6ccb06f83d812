/*
 * Picks a decoder by matching the lower-case charset name against two fixed alias lists: code page
 * 936 names go to the CP936 table, Latin-1 and ASCII names are widened byte by byte, and anything
 * else is read as UTF-8.
 */
#include "platform/http_engine/body_text.h"

#include <algorithm>
#include <array>

#include "platform/text/cp936_codec.h"
#include "platform/text/utf_codec.h"

namespace shengxia::platform::http_engine_internal {
namespace {

bool IsOneOf(std::string_view charset, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), charset) != names.end();
}

constexpr std::array<std::string_view, 8> kCp936Names = {
    "gbk", "gb2312", "gb18030", "cp936", "x-gbk", "windows-936", "ms936", "csgb2312"};
constexpr std::array<std::string_view, 8> kSingleByteNames = {
    "iso-8859-1", "iso8859-1", "latin1", "latin-1", "l1", "us-ascii", "ascii", "iso_8859-1"};

// Each byte is its own code point, so bytes 0x80 to 0xFF need two UTF-8 bytes.
std::string Latin1ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto value = static_cast<unsigned char>(c);
    if (value < 0x80) {
      text += c;
    } else {
      // Example: 0xE9 gives 0xC0|0x03 = 0xC3 and 0x80|0x29 = 0xA9, the UTF-8 form of U+00E9.
      text += static_cast<char>(0xC0 | value >> 6);
      text += static_cast<char>(0x80 | (value & 0x3F));
    }
  }
  return text;
}

}  // namespace

std::string DecodeBodyText(std::span<const std::uint8_t> body, std::string_view charset) {
  const std::string_view bytes(reinterpret_cast<const char*>(body.data()), body.size());
  // Matching is exact, so a name with blanks or upper case falls through to UTF-8.
  if (IsOneOf(charset, kCp936Names)) {
    return Cp936ToUtf8(bytes);
  }
  if (IsOneOf(charset, kSingleByteNames)) {
    return Latin1ToUtf8(bytes);
  }
  // The round trip through UTF-16 replaces ill-formed sequences, so the
  // result is always valid UTF-8.
  return Utf16ToUtf8(Utf8ToUtf16(bytes));
}

}  // namespace shengxia::platform::http_engine_internal
