/*
 * Checks how the service's answers are classified and shown. IsAudioMediaType decides from the
 * Content-Type whether a body is audio, and ErrorAnswerText turns a failing answer into text for
 * the user. ErrorAnswerSummary gives a one-line description that leaves the body out. ErrorAnswer
 * bundles status, reason phrase, content type and body bytes for the last two.
 */
#include "synthesis/service_answer.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/bytes.h"

namespace shengxia::synthesis {
namespace {

// Only the exact type audio/mpeg counts, in any letter case, with spaces around it and anything
// after ';' ignored. A ';' before it, or a longer or shorter subtype, is not audio.
TEST(IsAudioMediaType, IgnoresLetterCaseAndParameters) {
  struct Case {
    const char* content_type;
    bool audio;
  } const cases[] = {
      {"audio/mpeg", true},
      {"AUDIO/MPEG", true},
      {"Audio/Mpeg", true},
      {"audio/mpeg; charset=x", true},
      {" audio/mpeg ;q=1", true},
      {"audio/mpeg3", false},
      {"audio/mp3", false},
      {"audio/mpe", false},
      {"application/json", false},
      {"", false},
      {";audio/mpeg", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAudioMediaType(c.content_type), c.audio) << '"' << c.content_type << '"';
  }
}

std::string Repeat(std::string_view part, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += part;
  return text;
}

TEST(ErrorAnswerText, ShowsTextAsItCameAndExplainsTheRest) {
  // Each 错 is three UTF-8 bytes, so the body is exactly the 2000-character limit in 6000 bytes and
  // is shown whole.
  const std::string chinese_2000 = Repeat("错", 2000);  // 6000 bytes, 2000 characters
  // 1999 + 1 + 1 = 2001 characters in 2003 bytes. The cut keeps the first 2000, dropping only 'z',
  // and reports the full byte count.
  const std::string mixed_2001 = Repeat("a", 1999) + "错" + "z";
  struct Case {
    const char* name;
    std::int32_t status;
    const char* status_text;
    const char* content_type;
    std::string body;
    std::string shown;
  } const cases[] = {
      {"service error text", 400, "Bad Request", "application/json",
       R"({"status":40000002,"message":"参数错误"})", R"({"status":40000002,"message":"参数错误"})"},
      {"HTML stays markup", 502, "Bad Gateway", "text/html", "<b>down</b>", "<b>down</b>"},
      {"tabs and line breaks are text", 500, "", "text/plain", "a\tb\r\nc\n", "a\tb\r\nc\n"},
      {"empty body, error status", 503, "Service Unavailable", "text/plain", "",
       "语音服务返回 HTTP 503 Service Unavailable，没有附带说明。"},
      {"empty body, no reason phrase", 503, "", "", "", "语音服务返回 HTTP 503，没有附带说明。"},
      {"empty body, success status", 200, "OK", "text/plain", "",
       "语音服务返回 HTTP 200 OK，没有附带说明。"},
      {"an empty body's reason cannot drive a terminal", 500, "Oops\x1B]0;x\x07", "", "",
       "语音服务返回 HTTP 500 Oops\\x1B]0;x\\x07，没有附带说明。"},
      {"bidirectional overrides and C1 controls are shown as escapes", 400, "", "text/plain",
       "name: \xE2\x80\xAEgpj.exe\xC2\x9B", "name: \\u202Egpj.exe\\u009B"},
      {"a type that could drive a terminal", 500, "", "text/x\x1B[2J", "\x1B",
       "语音服务返回了无法显示的内容（1 字节，类型 text/x\\x1B[2J）"},
      {"exactly 2000 characters", 500, "", "text/plain", chinese_2000, chinese_2000},
      {"2001 characters are cut after 2000", 500, "", "text/plain", mixed_2001,
       Repeat("a", 1999) + "错…（共 2003 字节）"},
      {"invalid UTF-8", 500, "", "application/octet-stream", "ok\xFF\xFE",
       "语音服务返回了无法显示的内容（4 字节，类型 application/octet-stream）"},
      {"a zero byte", 200, "OK", "text/html", std::string("a\0b", 3),
       "语音服务返回了无法显示的内容（3 字节，类型 text/html）"},
      {"an escape byte", 500, "", "", "\x1B[31mred",
       "语音服务返回了无法显示的内容（8 字节，类型 未注明）"},
      {"a delete byte", 500, "", "text/plain", "a\x7F", "语音服务返回了无法显示的内容（2 字节，类型 text/plain）"},
      {"an overlong form", 500, "", "text/plain", "\xC0\xAF", "语音服务返回了无法显示的内容（2 字节，类型 text/plain）"},
      {"a surrogate", 500, "", "text/plain", "\xED\xA0\x80", "语音服务返回了无法显示的内容（3 字节，类型 text/plain）"},
  };
  for (const auto& c : cases) {
    const ErrorAnswer answer{.status = c.status,
                             .status_text = c.status_text,
                             .content_type = c.content_type,
                             .body = platform::AsBytes(c.body)};
    EXPECT_EQ(ErrorAnswerText(answer), c.shown) << c.name;
  }
}

// An 8 MiB page is cut to kShownErrorCharacters characters, followed by an ellipsis and the total
// byte count.
TEST(ErrorAnswerText, CutsALargePageToItsFirstCharacters) {
  const std::string page = "<html>" + std::string(8u << 20, 'x') + "</html>";
  const ErrorAnswer answer{.status = 502,
                           .status_text = "Bad Gateway",
                           .content_type = "text/html",
                           .body = platform::AsBytes(page)};
  const std::string shown = ErrorAnswerText(answer);
  EXPECT_EQ(shown, page.substr(0, kShownErrorCharacters) + "…（共 " +
                       std::to_string(page.size()) + " 字节）");
}

// The summary gives status, reason, byte count and type but none of the body text, so the token in
// this body does not appear in it.
TEST(ErrorAnswerSummary, NamesTheAnswerWithoutItsBody) {
  const std::string body = R"({"message":"token secret-token is invalid"})";
  const ErrorAnswer answer{.status = 403,
                           .status_text = "Forbidden",
                           .content_type = "application/json",
                           .body = platform::AsBytes(body)};
  EXPECT_EQ(ErrorAnswerSummary(answer),
            "语音服务返回 HTTP 403 Forbidden（" + std::to_string(body.size()) +
                " 字节，类型 application/json）");
}

}  // namespace
}  // namespace shengxia::synthesis
