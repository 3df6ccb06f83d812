/*
 * Counts the terminal columns of UTF-8 text by decoding each well-formed sequence and checking its
 * code point against a short list of wide ranges. Each byte that is not UTF-8 counts one column.
 */
#include "command_line/display_width.h"

#include "platform/text/utf_codec.h"

namespace shengxia::command_line {
namespace {

// The code point of the well-formed sequence of `length` bytes at `text`.
char32_t DecodeSequence(std::string_view text, std::size_t index, std::size_t length) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[index + at]); };
  if (length == 1) return byte(0);
  // Indexed by sequence length, these mask the payload bits of a 2-, 3- or 4-byte lead byte;
  // entries 0 and 1 are unused. Example: E4 B8 AD gives (0x04 << 12) | (0x38 << 6) | 0x2D =
  // 0x4E2D, which falls in a wide range.
  constexpr unsigned char kLeadMasks[] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t code_point = byte(0) & kLeadMasks[length];
  for (std::size_t at = 1; at < length; ++at) code_point = (code_point << 6) | (byte(at) & 0x3F);
  return code_point;
}

bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3041 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
         (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

std::size_t DisplayWidth(std::string_view utf8) {
  std::size_t width = 0;
  std::size_t index = 0;
  while (index < utf8.size()) {
    const std::size_t length = platform::Utf8SequenceLength(utf8, index);
    if (length == 0) {
      // A byte that is not UTF-8 shows as one replacement character.
      ++width;
      ++index;
      continue;
    }
    width += IsWide(DecodeSequence(utf8, index, length)) ? 2 : 1;
    index += length;
  }
  return width;
}

}  // namespace shengxia::command_line
