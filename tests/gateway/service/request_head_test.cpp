/*
 * Drives ParseRequestHead over whole heads, every prefix of them, pipelined buffers and the size
 * limits. The parser returns a HeadParse variant with three outcomes: NeedMoreBytes while the
 * bytes so far could still begin a valid head, a GatewayError as soon as they cannot, or a
 * RequestHead. The RequestHead's head_size says where the head ends, so the caller can find the
 * body and the next request. Helpers build heads of exact sizes and reduce a parse to one status
 * number, so tables of cases can state the expected outcome briefly.
 */
#include "gateway/service/request_head.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace shengxia::gateway {
namespace {

using namespace std::string_view_literals;

// "GET /aaa…a HTTP/1.1" of exactly `length` bytes, without its line end.
std::string RequestLineOf(std::size_t length) {
  // kStart and kEnd take 14 bytes together, so length must be at least 14 or the subtraction
  // wraps; RequestLineOf(16) gives "GET /aa HTTP/1.1".
  constexpr std::string_view kStart = "GET /";
  constexpr std::string_view kEnd = " HTTP/1.1";
  return std::string(kStart) + std::string(length - kStart.size() - kEnd.size(), 'a') +
         std::string(kEnd);
}

// A whole head of exactly `size` bytes: a short request line, one header
// filled up to the size, and the blank line.
std::string HeadOf(std::size_t size) {
  // start is 24 bytes and kEnd 4, so size must be at least 28; HeadOf(30) fills the X-Fill value
  // with two 'f's.
  const std::string start = "GET / HTTP/1.1\r\nX-Fill: ";
  constexpr std::string_view kEnd = "\r\n\r\n";
  return start + std::string(size - start.size() - kEnd.size(), 'f') + std::string(kEnd);
}

// True while the parser is still waiting, that is, when the bytes have given neither a head nor an
// error.
bool NeedsMore(const HeadParse& parse) { return std::holds_alternative<NeedMoreBytes>(parse); }

// The fields of `head` but its size, in one line: "GET / HTTP/1.1
// keep-alive length=0 [host:x]".
std::string Describe(const RequestHead& head) {
  // Header names appear as the parser stored them, lower-cased, and values trimmed, which the
  // expected strings in the tables rely on.
  std::string text = head.method + ' ' + head.target + " HTTP/1." +
                     std::to_string(head.minor_version) +
                     (head.keep_alive ? " keep-alive" : " close") +
                     " length=" + std::to_string(head.content_length);
  // Headers are listed in arrival order with repeats kept, so a case can show both of two equal
  // Content-Length lines.
  for (const auto& [name, value] : head.headers) text += " [" + name + ':' + value + ']';
  return text;
}

// Each case appends `after` to check that head_size stops at the blank line and leaves the body or
// next request unread. Leading empty lines count as part of the head. Connection tokens are
// matched case-insensitively and only as whole tokens, and close wins over keep-alive whatever the
// version.
TEST(RequestHeadTest, ReadsValidHeads) {
  const struct {
    const char* name;
    std::string_view head;
    std::string_view after;  // a body or the next request, not part of the head
    std::string_view read;   // as Describe writes it
  } cases[] = {
      {"GET with query",
       "GET /stream/v1/tts?appkey=k&text=%E4%BD%A0 HTTP/1.1\r\nHost: 127.0.0.1:18080\r\n\r\n", "",
       "GET /stream/v1/tts?appkey=k&text=%E4%BD%A0 HTTP/1.1 keep-alive length=0 "
       "[host:127.0.0.1:18080]"},
      {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\n\r\n", "", "GET / HTTP/1.1 keep-alive length=0"},
      {"HTTP/1.0 closes", "GET / HTTP/1.0\r\n\r\n", "", "GET / HTTP/1.0 close length=0"},
      {"HTTP/1.0 keep-alive", "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", "",
       "GET / HTTP/1.0 keep-alive length=0 [connection:Keep-Alive]"},
      {"HTTP/1.1 close in a list", "GET / HTTP/1.1\r\nConnection: upgrade ,\tCLOSE\r\n\r\n", "",
       "GET / HTTP/1.1 close length=0 [connection:upgrade ,\tCLOSE]"},
      {"close wins over keep-alive",
       "GET / HTTP/1.0\r\nConnection: keep-alive\r\nConnection: close\r\n\r\n", "",
       "GET / HTTP/1.0 close length=0 [connection:keep-alive] [connection:close]"},
      {"close only as a whole token", "GET / HTTP/1.1\r\nConnection: closed, x-close\r\n\r\n", "",
       "GET / HTTP/1.1 keep-alive length=0 [connection:closed, x-close]"},
      {"leading empty lines", "\r\n\n\r\nGET / HTTP/1.1\r\n\r\n", "",
       "GET / HTTP/1.1 keep-alive length=0"},
      {"LF line ends", "GET /a HTTP/1.1\nHost: x\nAccept: */*\n\n", "",
       "GET /a HTTP/1.1 keep-alive length=0 [host:x] [accept:*/*]"},
      {"names lower-cased, values trimmed",
       "GET / HTTP/1.1\r\nHost:x\r\nX-Mixed-Case: \t a  b \t\r\nAccept:\r\nX-Text: 你\r\n\r\n", "",
       "GET / HTTP/1.1 keep-alive length=0 [host:x] [x-mixed-case:a  b] [accept:] [x-text:你]"},
      {"Content-Length 0", "POST /p HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "",
       "POST /p HTTP/1.1 keep-alive length=0 [content-length:0]"},
      {"Content-Length 5", "POST /p HTTP/1.1\r\ncontent-length: 5\r\n\r\n", "hello",
       "POST /p HTTP/1.1 keep-alive length=5 [content-length:5]"},
      {"repeated equal Content-Length",
       "POST /p HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 005\r\n\r\n", "hello",
       "POST /p HTTP/1.1 keep-alive length=5 [content-length:5] [content-length:005]"},
      {"largest body", "POST /p HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n", "",
       "POST /p HTTP/1.1 keep-alive length=1048576 [content-length:1048576]"},
      {"other token method, raw target", "M-SEARCH /a%20b?x=你&y=~! HTTP/1.1\r\n\r\n", "",
       "M-SEARCH /a%20b?x=你&y=~! HTTP/1.1 keep-alive length=0"},
      {"asterisk target", "OPTIONS * HTTP/1.1\r\n\r\n", "",
       "OPTIONS * HTTP/1.1 keep-alive length=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The bytes after the head must not change the result, which is why head_size is compared with
    // c.head alone.
    const std::string buffer = std::string(c.head) + std::string(c.after);
    const HeadParse parse = ParseRequestHead(buffer);
    const auto* head = std::get_if<RequestHead>(&parse);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(Describe(*head), c.read);
    EXPECT_EQ(head->head_size, c.head.size());

    // Every proper prefix of the head is only the start of it.
    for (std::size_t length = 0; length < c.head.size(); ++length) {
      // Starting at length zero means an empty buffer must also ask for more bytes rather than
      // fail.
      if (!NeedsMore(ParseRequestHead(c.head.substr(0, length)))) {
        ADD_FAILURE() << "prefix of " << length << " bytes";
        break;
      }
    }
  }
}

// Worked numbers: first is 39 bytes and declares 3 body bytes, so the second head starts at offset
// 42. After it only "GET /c" is left, which must ask for more bytes rather than be refused.
TEST(RequestHeadTest, PipelinedHeadEndsExactlyWhereTheNextBegins) {
  const std::string first = "POST /a HTTP/1.1\r\nContent-Length: 3\r\n\r\n";
  const std::string second = "GET /b HTTP/1.1\nConnection: close\n\n";
  const std::string buffer = first + "abc" + second + "GET /c";

  const HeadParse one = ParseRequestHead(buffer);
  const auto* head = std::get_if<RequestHead>(&one);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->target, "/a");
  EXPECT_EQ(head->head_size, first.size());
  ASSERT_EQ(head->content_length, 3u);

  // The parser does not skip the body; the caller adds content_length to head_size to find where
  // the next request starts.
  const std::string_view rest = std::string_view(buffer).substr(head->head_size + 3);
  const HeadParse two = ParseRequestHead(rest);
  const auto* next = std::get_if<RequestHead>(&two);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->target, "/b");
  EXPECT_FALSE(next->keep_alive);
  EXPECT_EQ(next->head_size, second.size());
  EXPECT_TRUE(NeedsMore(ParseRequestHead(rest.substr(next->head_size))));
}

// Lookup takes a lower-cased name, matches whole names only, so "x" finds nothing, and returns the
// first value when a name repeats; null means the name is absent.
TEST(RequestHeadTest, FindHeaderGivesTheFirstValueOfAName) {
  const HeadParse parse =
      ParseRequestHead("GET / HTTP/1.1\r\nX-A: one\r\nHost: h\r\nx-a: two\r\n\r\n");
  const auto* head = std::get_if<RequestHead>(&parse);
  ASSERT_NE(head, nullptr);
  const std::string* value = FindHeader(*head, "x-a");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(*value, "one");
  ASSERT_NE(FindHeader(*head, "host"), nullptr);
  EXPECT_EQ(*FindHeader(*head, "host"), "h");
  EXPECT_EQ(FindHeader(*head, "x-b"), nullptr);
  EXPECT_EQ(FindHeader(*head, "x"), nullptr);
}

// The gateway's own code for each status a head can be refused with.
std::int32_t CodeOf(int http_status) {
  // Statuses that no case expects map to 0, so a refusal with an unexpected status also fails the
  // code comparison.
  switch (http_status) {
    case 400:
      return error_code::kMalformedRequest;
    case 413:
      return error_code::kBodyTooLarge;
    case 414:
      return error_code::kRequestTooLong;
    case 431:
      return error_code::kHeadTooLarge;
    case 501:
      return error_code::kNotImplemented;
    case 505:
      return error_code::kVersionNotSupported;
    default:
      return 0;
  }
}

// Each buffer puts "zq" in its target, and the message is checked never to contain it, so refusals
// do not repeat what the client sent. The cases cover the request line, header lines,
// Content-Length, Transfer-Encoding and the version. Each is answered with the status that CodeOf
// pairs with a code.
TEST(RequestHeadTest, AnswersEachFaultWithItsStatus) {
  const struct {
    const char* name;
    std::string_view buffer;
    int http_status;
  } cases[] = {
      {"method not a token", "GE(T /zq HTTP/1.1\r\n\r\n", 400},
      {"empty method", " /zq HTTP/1.1\r\n\r\n", 400},
      {"tab after method", "GET\t/zq HTTP/1.1\r\n\r\n", 400},
      {"empty target", "GET  /zq HTTP/1.1\r\n\r\n", 400},
      {"control byte in target", "GET /z\x01q HTTP/1.1\r\n\r\n", 400},
      {"DEL in target", "GET /z\x7Fq HTTP/1.1\r\n\r\n", 400},
      {"NUL in target", "GET /z\0q HTTP/1.1\r\n\r\n"sv, 400},
      {"no version", "GET /zq\r\n\r\n", 400},
      {"method only", "GET\r\n\r\n", 400},
      {"lower-case version", "GET /zq http/1.1\r\n\r\n", 400},
      {"version without minor", "GET /zq HTTP/1\r\n\r\n", 400},
      {"two-digit minor", "GET /zq HTTP/1.10\r\n\r\n", 400},
      {"space after version", "GET /zq HTTP/1.1 \r\n\r\n", 400},
      {"bare CR in request line", "GET /zq\rX HTTP/1.1\r\n\r\n", 400},
      {"bare CR ending the request line", "GET /zq HTTP/1.1\rHost: h\r\n\r\n", 400},
      {"bare CR in a value", "GET /zq HTTP/1.1\r\nHost: a\rb\r\n\r\n", 400},
      {"bare CR instead of the blank line", "GET /zq HTTP/1.1\r\nHost: a\r\n\r\r\n", 400},
      {"CR before leading LF", "\r\rGET /zq HTTP/1.1\r\n\r\n", 400},
      {"space before colon", "GET /zq HTTP/1.1\r\nHost : h\r\n\r\n", 400},
      {"no colon", "GET /zq HTTP/1.1\r\nHost\r\n\r\n", 400},
      {"empty name", "GET /zq HTTP/1.1\r\n: h\r\n\r\n", 400},
      {"name not a token", "GET /zq HTTP/1.1\r\nX(y): h\r\n\r\n", 400},
      {"obs-fold", "GET /zq HTTP/1.1\r\nX-A: a\r\n b\r\n\r\n", 400},
      {"first header line folded", "GET /zq HTTP/1.1\r\n\tHost: h\r\n\r\n", 400},
      {"NUL in a value", "GET /zq HTTP/1.1\r\nX-A: a\0b\r\n\r\n"sv, 400},
      {"escape in a value", "GET /zq HTTP/1.1\r\nX-A: \x1B[2J\r\n\r\n", 400},
      {"DEL in a value", "GET /zq HTTP/1.1\r\nX-A: a\x7F\r\n\r\n", 400},
      {"Content-Length empty", "GET /zq HTTP/1.1\r\nContent-Length: \r\n\r\n", 400},
      {"Content-Length signed", "GET /zq HTTP/1.1\r\nContent-Length: +5\r\n\r\n", 400},
      {"Content-Length negative", "GET /zq HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
      {"Content-Length hex", "GET /zq HTTP/1.1\r\nContent-Length: 0x10\r\n\r\n", 400},
      {"Content-Length list", "GET /zq HTTP/1.1\r\nContent-Length: 5, 5\r\n\r\n", 400},
      {"Content-Length conflict",
       "GET /zq HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", 400},
      {"Content-Length above the limit", "GET /zq HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n",
       413},
      {"Content-Length overflowing",
       "GET /zq HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 413},
      {"chunked", "POST /zq HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
      {"any Transfer-Encoding", "POST /zq HTTP/1.1\r\ntransfer-encoding: identity\r\n\r\n", 501},
      {"HTTP/2.0", "GET /zq HTTP/2.0\r\n\r\n", 505},
      {"HTTP/0.9", "GET /zq HTTP/0.9\r\n\r\n", 505},
      {"HTTP/1.2", "GET /zq HTTP/1.2\r\n\r\n", 505},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HeadParse parse = ParseRequestHead(c.buffer);
    const auto* error = std::get_if<GatewayError>(&parse);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->http_status, c.http_status);
    EXPECT_EQ(error->code, CodeOf(c.http_status));
    EXPECT_FALSE(error->message.empty());
    EXPECT_EQ(error->message.find("zq"), std::string::npos) << error->message;

    // However the bytes arrive, a prefix is either not yet wrong or wrong
    // in the same way.
    for (std::size_t length = 0; length < c.buffer.size(); ++length) {
      // GatewayError is compared whole, status, code and message. A fault seen early must
      // therefore be described exactly as the full buffer would describe it.
      const HeadParse part = ParseRequestHead(c.buffer.substr(0, length));
      const auto* early = std::get_if<GatewayError>(&part);
      if (!NeedsMore(part) && !(early != nullptr && *early == *error)) {
        ADD_FAILURE() << "prefix of " << length << " bytes";
        break;
      }
    }
  }
}

// Folds a parse into one number for the tables: the HTTP status of a refusal, 200 for a whole
// head, 0 while more bytes are needed.
int StatusOf(const HeadParse& parse) {
  if (const auto* error = std::get_if<GatewayError>(&parse)) return error->http_status;
  if (std::holds_alternative<RequestHead>(parse)) return 200;
  return 0;  // NeedMoreBytes
}

// The cases show where the parser decides. "HTTP/1." and "HTTP/2" could still become valid, so
// they wait, while "HTTPS" cannot and fails at once. A version other than 1.x is refused with 505
// only once its line ends. A CR at the very end waits for its LF, but a CR followed by anything
// else is a fault. Transfer-Encoding and an oversized or conflicting Content-Length are refused
// when their header line ends, before the blank line.
TEST(RequestHeadTest, ReportsAFaultBeforeTheHeadEnds) {
  // A connection can be closed as soon as its head is certainly wrong.
  const struct {
    std::string_view buffer;
    int status;
  } cases[] = {
      {"GE(", 400},
      {"\r\r", 400},
      {"GET  ", 400},
      {"GET /a\x01", 400},
      {"GET /a HTTP/1.1x", 400},
      {"GET /a HTTP/1.", 0},
      {"GET /a HTTP/2", 0},
      {"GET /a HTTPS", 400},
      {"GET /a HTTP/2.0\r\n", 505},
      {"GET / HTTP/1.1\r\nX(", 400},
      {"GET / HTTP/1.1\r\n\t", 400},
      {"GET / HTTP/1.1\r\nA: \x01", 400},
      {"GET / HTTP/1.1\r\nHost: a\rb", 400},
      {"GET / HTTP/1.1\r\nHost: a\r", 0},
      {"GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n", 501},
      {"GET / HTTP/1.1\r\nContent-Length: 2000000\n", 413},
      {"GET / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n", 400},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatusOf(ParseRequestHead(c.buffer)), c.status)
        << testing::PrintToString(std::string(c.buffer));
  }
}

// The request line limit excludes the line end: the longest line passes with CRLF or LF, and one
// more byte gives 414 before any line end arrives. Leading empty lines do not count toward
// kMaxRequestLine but do count toward kMaxHeadSize. A fault earlier in the bytes wins over a limit
// passed later. A maximum-length line followed by a bare CR and another byte is answered 414, not
// 400.
TEST(RequestHeadTest, KeepsTheLimitsExactly) {
  const std::string longest_line = RequestLineOf(kMaxRequestLine);
  const std::string too_long_line = RequestLineOf(kMaxRequestLine + 1);
  const std::string head_at_limit = HeadOf(kMaxHeadSize);
  const std::string head_over_limit = HeadOf(kMaxHeadSize + 1);
  const std::string unended_head = "GET / HTTP/1.1\r\nX-Fill: " + std::string(kMaxHeadSize, 'f');
  const struct {
    const char* name;
    std::string buffer;
    int status;  // 200 a whole head, 0 more bytes needed
  } cases[] = {
      {"longest request line", longest_line + "\r\n\r\n", 200},
      {"longest request line, LF", longest_line + "\n\n", 200},
      {"request line one byte too long", too_long_line + "\r\n\r\n", 414},
      {"longest request line so far", longest_line, 0},
      {"longest request line and its CR", longest_line + "\r", 0},
      {"request line over the limit so far", longest_line + "1", 414},
      {"request line over the limit after leading lines", "\r\n" + longest_line + "1", 414},
      {"request line over the limit with a bare CR", longest_line + "\rX", 414},
      {"fault before the request line limit", "GE(" + longest_line, 400},
      {"largest head", head_at_limit, 200},
      {"head one byte too large", head_over_limit, 431},
      {"unended head at the limit", unended_head.substr(0, kMaxHeadSize), 0},
      {"unended head one byte over", unended_head.substr(0, kMaxHeadSize + 1), 431},
      {"unended 20 KiB header line", "GET / HTTP/1.1\r\nX-Fill: " + std::string(20 * 1024, 'f'),
       431},
      {"unended 20 KiB request line", "GET /" + std::string(20 * 1024, 'a'), 414},
      {"leading empty lines count", std::string(kMaxHeadSize + 1, '\n'), 431},
      {"leading empty lines up to the limit", std::string(kMaxHeadSize, '\n'), 0},
      {"fault before the head limit", "GET / HTTP/1.1\r\nX(: " + std::string(kMaxHeadSize, 'f'),
       400},
  };
  // Without these checks a wrong helper would shift every case off the limit it is meant to hit.
  ASSERT_EQ(head_at_limit.size(), kMaxHeadSize);
  ASSERT_EQ(longest_line.size(), kMaxRequestLine);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HeadParse parse = ParseRequestHead(c.buffer);
    EXPECT_EQ(StatusOf(parse), c.status);
    // Each whole-head case here has nothing after the blank line, so the head must span the entire
    // buffer.
    if (const auto* head = std::get_if<RequestHead>(&parse)) {
      EXPECT_EQ(head->head_size, c.buffer.size());
    }
    if (const auto* error = std::get_if<GatewayError>(&parse)) {
      EXPECT_EQ(error->code, CodeOf(error->http_status));
    }
  }
}

TEST(RequestHeadTest, ReportsAnOverlongHeadAsSoonAsTheLimitIsPassed) {
  // A client that never ends its head is stopped at the limit however
  // slowly it sends, with the blank line still to come.
  const std::string header_line = "GET / HTTP/1.1\r\nX-Fill: " + std::string(20 * 1024, 'f');
  const std::string request_line = "GET /" + std::string(20 * 1024, 'a');
  // Stepping by 97 samples lengths on both sides of each limit without parsing every prefix of 20
  // KiB. Every sampled length past the limit must already be refused.
  for (std::size_t length = 1; length <= header_line.size(); length += 97) {
    const int expected = length > kMaxHeadSize ? 431 : 0;
    ASSERT_EQ(StatusOf(ParseRequestHead(std::string_view(header_line).substr(0, length))), expected)
        << length;
  }
  // A request line that never ends is held to kMaxRequestLine and answered 414, not to the head
  // limit.
  for (std::size_t length = 1; length <= request_line.size(); length += 97) {
    const int expected = length > kMaxRequestLine ? 414 : 0;
    ASSERT_EQ(StatusOf(ParseRequestHead(std::string_view(request_line).substr(0, length))),
              expected)
        << length;
  }
}

}  // namespace
}  // namespace shengxia::gateway
