/*
 * Escapes text one step at a time: bytes below 0x80 are judged directly, while a higher byte is
 * first measured with Utf8SequenceLength and then decoded, escaped by code point or copied whole.
 * IsDisplayableText only gives a yes or no for a whole buffer.
 */
#include "platform/text/control_escape.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/text/utf_codec.h"

namespace shengxia::platform {
namespace {

// Only reached with a sequence that Utf8SequenceLength accepted, so masking off the lead's marker
// bits and adding six bits per continuation is enough; e.g. E2 80 AE gives 0x2 << 12 | 0x0 << 6 |
// 0x2E = U+202E.
std::uint32_t DecodeSequence(std::string_view sequence) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(sequence[i]); };
  switch (sequence.size()) {
    case 2:
      return (byte(0) & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
    case 3:
      return (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
    case 4:
      return (byte(0) & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 |
             (byte(3) & 0x3Fu);
    default:
      return byte(0);
  }
}

bool IsBidirectionalControl(std::uint32_t code_point) {
  return code_point == 0x061C || code_point == 0x200E || code_point == 0x200F ||
         (code_point >= 0x202A && code_point <= 0x202E) ||
         (code_point >= 0x2066 && code_point <= 0x2069);
}

void AppendByteEscape(std::string& out, std::uint8_t byte) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\x%02X", byte);
  out += escape;
}

void AppendCodePointEscape(std::string& out, std::uint32_t code_point) {
  char escape[12];
  std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(code_point));
  out += escape;
}

}  // namespace

std::string EscapeControlCharacters(std::string_view text, LineBreaks line_breaks) {
  const bool keep = line_breaks == LineBreaks::kKeep;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 0x80) {
      const bool line_feed_or_tab = byte == '\n' || byte == '\t';
      // CR is kept only right before LF, so a lone CR, which can move the cursor back over a line,
      // is still escaped.
      const bool carriage_return_line_feed =
          byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
      if ((byte >= 0x20 && byte != 0x7F) ||
          (keep && (line_feed_or_tab || carriage_return_line_feed))) {
        out += static_cast<char>(byte);
      } else {
        AppendByteEscape(out, byte);
      }
      ++i;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(text, i);
    // A byte that starts no well-formed sequence is escaped alone, and the scan moves on by one
    // byte, so a valid character after it is still kept.
    if (length == 0) {
      AppendByteEscape(out, byte);
      ++i;
      continue;
    }
    const std::string_view sequence = text.substr(i, length);
    const std::uint32_t code_point = DecodeSequence(sequence);
    // C1 controls arrive as the two-byte sequences C2 80 to C2 9F.
    if ((code_point >= 0x80 && code_point <= 0x9F) || IsBidirectionalControl(code_point)) {
      AppendCodePointEscape(out, code_point);
    } else {
      out += sequence;
    }
    i += length;
  }
  return out;
}

bool IsDisplayableText(std::span<const std::uint8_t> bytes) {
  const auto control = [](std::uint8_t byte) {
    return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F;
  };
  // Control bytes are checked first, so a buffer with one is rejected before any UTF-8 decoding.
  return std::none_of(bytes.begin(), bytes.end(), control) &&
         IsValidUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace shengxia::platform
