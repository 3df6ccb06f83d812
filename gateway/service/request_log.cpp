/*
 * Formats one log line per request and escapes client bytes so that they cannot break or forge a
 * line. Escape walks the text one UTF-8 sequence at a time. RouteOf reduces the target to a fixed
 * route name. UtcTime formats the time, and RequestLogLine joins these pieces with single spaces.
 * Field adds space escaping and "-" for empty input, so that the remote and the method each stay
 * one word.
 */
#include "gateway/service/request_log.h"

#include "platform/text/utf_codec.h"
#include "protocol/synthesis_protocol.h"

namespace shengxia::gateway {
namespace {

using platform::Utf8SequenceLength;

// Writes "\x" and then two lower-case hex digits, high nibble first; for example, 0x1B gives
// "\x1b".
void AppendEscapedByte(std::string& out, char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto byte = static_cast<unsigned char>(c);
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

std::string Escape(std::string_view text, bool escape_spaces) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t index = 0; index < text.size();) {
    // A length of 0 is treated as a byte that starts no valid sequence: only that byte is escaped,
    // and the scan resumes at the next byte.
    const std::size_t length = Utf8SequenceLength(text, index);
    const auto lead = static_cast<unsigned char>(text[index]);
    // U+0080 to U+009F encode as C2 80 to C2 9F, so this test marks exactly the C1 controls.
    const bool c1_control =
        length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[index + 1]) <= 0x9F;
    if (length == 0) {
      AppendEscapedByte(out, text[index]);
      ++index;
    } else if (length == 1) {
      const char c = text[index];
      // The backslash is escaped too, so a literal "\x41" in the text is logged as "\x5cx41" and
      // cannot pass for an escape.
      const bool shown = lead >= 0x20 && lead != 0x7F && c != '\\' && !(escape_spaces && c == ' ');
      if (shown) {
        out += c;
      } else {
        AppendEscapedByte(out, c);
      }
      ++index;
    } else if (c1_control) {
      AppendEscapedByte(out, text[index]);
      AppendEscapedByte(out, text[index + 1]);
      index += 2;
    } else {
      out.append(text.substr(index, length));
      index += length;
    }
  }
  return out;
}

// A field that must stay one word of the line: also its spaces escaped, and
// "-" when empty.
std::string Field(std::string_view text) {
  return text.empty() ? std::string("-") : Escape(text, true);
}

std::string UtcTime(std::time_t now) {
  std::tm parts{};
  // When gmtime_r or strftime fails, the field reads "-", so the line keeps its shape.
  if (gmtime_r(&now, &parts) == nullptr) return "-";
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return length == 0 ? std::string("-") : std::string(text, length);
}

}  // namespace

std::string_view RouteOf(std::string_view target) {
  const std::string_view path = target.substr(0, target.find('?'));
  // Only the exact path matches: "/stream/v1/tts?a=1" maps to the synthesis path, while
  // "/stream/v1/tts/" maps to "other".
  return path == protocol::kSynthesisPath ? protocol::kSynthesisPath : "other";
}

std::string EscapeForLog(std::string_view text) { return Escape(text, false); }

std::string RequestLogLine(const RequestRecord& record, std::time_t now) {
  std::string line = UtcTime(now);
  line += ' ';
  line += Field(record.remote);
  line += ' ';
  line += Field(record.method);
  line += ' ';
  line += RouteOf(record.target);
  line += ' ';
  line += std::to_string(record.status);
  line += ' ';
  line += std::to_string(record.body_bytes);
  line += "B ";
  line += std::to_string(record.elapsed.count());
  line += "ms";
  if (!record.summary.empty()) {
    line += ' ';
    line += EscapeForLog(record.summary);
  }
  return line;
}

}  // namespace shengxia::gateway
