#include "platform/http_engine/response_headers.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/http_engine/body_text.h"

namespace shengxia::platform::http_engine_internal {
namespace {

ResponseHeaders Feed(const std::vector<std::string>& lines) {
  ResponseHeaders headers;
  for (const std::string& line : lines) {
    headers.AddLine(line);
  }
  return headers;
}

TEST(ResponseHeaders, KeepOnlyTheLastResponseOfAChain) {
  const ResponseHeaders headers = Feed({
      "HTTP/1.1 100 Continue\r\n", "\r\n",
      "HTTP/1.1 302 Found\r\n", "Location: /next\r\n", "Set-Cookie: a=1\r\n", "\r\n",
      "HTTP/1.1 200 OK\r\n", "A: 1\r\n", "Content-Type: text/plain\r\n", "a:  2 \r\n", "\r\n",
  });
  EXPECT_EQ(headers.status(), 200);
  EXPECT_EQ(headers.status_text(), "OK");
  EXPECT_EQ(headers.Find("a"), "1, 2");
  EXPECT_EQ(headers.Find("location"), std::nullopt);
  EXPECT_EQ(headers.AllLines(), "A: 1\r\nContent-Type: text/plain\r\na:  2 \r\n");
}

TEST(ResponseHeaders, ParseStatusLinesOfEveryShape) {
  struct Case {
    const char* line;
    int status;
    const char* text;
  };
  const Case cases[] = {
      {"HTTP/1.1 404 Not Found\r\n", 404, "Not Found"},
      {"HTTP/2 204\r\n", 204, ""},
      {"HTTP/1.0 500 \r\n", 500, ""},
      {"HTTP/1.1 200 Very  Spaced  Reason", 200, "Very  Spaced  Reason"},
      {"HTTP/1.1 abc Broken", 0, ""},
  };
  for (const Case& c : cases) {
    const ResponseHeaders headers = Feed({c.line});
    EXPECT_EQ(headers.status(), c.status) << c.line;
    EXPECT_EQ(headers.status_text(), c.text) << c.line;
  }
}

TEST(ResponseHeaders, FoldedLinesJoinTheLineBefore) {
  const ResponseHeaders headers =
      Feed({"HTTP/1.1 200 OK\r\n", "X-Long: part one\r\n", " \tpart two\r\n", "X-Next: n\r\n"});
  EXPECT_EQ(headers.Find("X-Long"), "part one part two");
  EXPECT_EQ(headers.Find("X-Next"), "n");
}

TEST(ResponseHeaders, CharsetIsFoundAmongTheParameters) {
  struct Case {
    const char* content_type;
    const char* charset;
  };
  const Case cases[] = {
      {"text/plain; charset=GBK", "gbk"},
      {"text/html;charset=\"UTF-8\"", "utf-8"},
      {"text/plain; format=flowed; Charset = Latin1 ", "latin1"},
      {"text/plain", ""},
      {"", ""},
      {"text/plain; charsetx=abc", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharsetOf(c.content_type), c.charset) << c.content_type;
  }
}

TEST(BodyText, EmptyBodiesDecodeToEmptyTextInEveryCharset) {
  for (const char* charset : {"", "gbk", "iso-8859-1", "utf-8", "unknown"}) {
    EXPECT_EQ(DecodeBodyText({}, charset), "") << charset;
  }
}

}  // namespace
}  // namespace shengxia::platform::http_engine_internal
