#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Reading the synthesis service's answer: is it audio, and if not, what
// the user is shown. Pure functions: thread-safe.
namespace shengxia::synthesis {

// The longest stretch of an error text that is shown, in characters.
inline constexpr std::size_t kShownErrorCharacters = 2000;

// Whether a Content-Type value names audio/mpeg. ASCII letter case and
// parameters are ignored: "AUDIO/MPEG" and "audio/mpeg; charset=x" count,
// "audio/mpeg3" and "" do not.
bool IsAudioMediaType(std::string_view content_type);

// An answer that is not audio.
struct ErrorAnswer {
  std::int32_t status = 0;
  std::string_view status_text;   // the reason phrase, UTF-8; may be empty
  std::string_view content_type;  // UTF-8; may be empty
  std::span<const std::uint8_t> body;
};

// The text shown for `answer`, UTF-8, with the characters that could drive
// a terminal (controls, bidirectional overrides) written as visible
// escapes wherever the server's words appear:
//   - an empty body: "语音服务返回 HTTP <status> <reason>，没有附带说明。";
//   - a body that is not text (not valid UTF-8, or holding control bytes
//     other than tab and line breaks): "语音服务返回了无法显示的内容（N 字节，
//     类型 <Content-Type>）";
//   - a text body: the body itself, cut after kShownErrorCharacters
//     characters with "…（共 N 字节）" after the cut.
std::string ErrorAnswerText(const ErrorAnswer& answer);

// The answer in one line for a log: status, reason, size and type, never
// the body (which may echo what was sent). UTF-8.
std::string ErrorAnswerSummary(const ErrorAnswer& answer);

}  // namespace shengxia::synthesis
