/*
 * Turns a non-audio answer from the synthesis service into a message for the user and a one-line
 * summary for a log, and tells whether a Content-Type names audio. Every piece of server text that
 * is shown first passes through control-character escaping. The reason phrase and the type have
 * surrounding spaces and tabs trimmed. A long text body is cut on a UTF-8 character boundary.
 */
#include "synthesis/service_answer.h"

#include <algorithm>

#include "platform/text/ascii_text.h"
#include "platform/text/control_escape.h"
#include "platform/text/utf_codec.h"

namespace shengxia::synthesis {
namespace {

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The bytes of the first `characters` characters of valid UTF-8 `text`.
std::size_t PrefixBytes(std::string_view text, std::size_t characters) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    // Only lead bytes are counted, since continuation bytes have the form 10xxxxxx. The result is
    // the index of the lead byte of character number `characters`: for "a中b" and 2 characters, the
    // leads sit at 0, 1 and 4, so 4 is returned.
    if ((byte & 0xC0) != 0x80 && seen++ == characters) {
      return i;
    }
  }
  return text.size();
}

// What the server wrote, made safe to print.
std::string Shown(std::string_view text) {
  return platform::EscapeControlCharacters(text, platform::LineBreaks::kEscape);
}

std::string StatusLine(const ErrorAnswer& answer) {
  std::string line = "HTTP " + std::to_string(answer.status);
  if (const std::string_view reason = TrimBlanks(answer.status_text); !reason.empty()) {
    line += ' ';
    line += Shown(reason);
  }
  return line;
}

std::string TypeName(std::string_view content_type) {
  const std::string_view type = TrimBlanks(content_type);
  return type.empty() ? std::string("未注明") : Shown(type);
}

}  // namespace

bool IsAudioMediaType(std::string_view content_type) {
  // Only the media type before the first ';' is compared; when there is no ';', find gives npos
  // and substr keeps the whole value.
  const std::string_view media_type = TrimBlanks(content_type.substr(0, content_type.find(';')));
  return platform::EqualsIgnoringCase(media_type, "audio/mpeg");
}

std::string ErrorAnswerText(const ErrorAnswer& answer) {
  const std::string size = std::to_string(answer.body.size());
  if (answer.body.empty()) {
    return "语音服务返回 " + StatusLine(answer) + "，没有附带说明。";
  }
  if (!platform::IsDisplayableText(answer.body)) {
    return "语音服务返回了无法显示的内容（" + size + " 字节，类型 " +
           TypeName(answer.content_type) + "）";
  }
  const std::string_view text = AsText(answer.body);
  const std::size_t shown = PrefixBytes(text, kShownErrorCharacters);
  const std::string escaped =
      platform::EscapeControlCharacters(text.substr(0, shown), platform::LineBreaks::kKeep);
  if (shown == text.size()) {
    return escaped;
  }
  return escaped + "…（共 " + size + " 字节）";
}

std::string ErrorAnswerSummary(const ErrorAnswer& answer) {
  return "语音服务返回 " + StatusLine(answer) + "（" + std::to_string(answer.body.size()) +
         " 字节，类型 " + TypeName(answer.content_type) + "）";
}

}  // namespace shengxia::synthesis
