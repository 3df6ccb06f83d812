/*
 * Checks the response helpers against exact bytes. ErrorBody turns a GatewayError's message into a
 * JSON body, and ErrorResponse wraps that body with the error's HTTP status and kErrorContentType.
 * ReasonPhrase names statuses, and SerializeResponse writes the HTTP/1.1 wire form. Each test
 * walks a table of cases, so a new case is one more row.
 */
#include "gateway/service/http_response.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "gateway/service/gateway_error.h"

namespace shengxia::gateway {
namespace {

using namespace std::string_literals;

TEST(ErrorBodyTest, WritesTheMessageAsValidUtf8Json) {
  const struct {
    const char* name;
    std::string message;
    std::string json;  // the message as it appears in the body
  } cases[] = {
      {"Chinese kept", "参数 text 不能为空", "\"参数 text 不能为空\""},
      {"four-byte character kept", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"control characters", "\n\t\x1F\x7F"s + '\0', "\"\\u000a\\u0009\\u001f\\u007f\\u0000\""},
      {"stray bytes", "a\x80z\xFF", "\"a\\ufffdz\\ufffd\""},
      {"truncated sequence at the end", "你\xE4\xBD", "\"你\\ufffd\\ufffd\""},
      {"truncated sequence before a quote", "\xE4\xBD\"", "\"\\ufffd\\ufffd\\\"\""},
      {"overlong slash", "\xC0\xAF", "\"\\ufffd\\ufffd\""},
      {"overlong three-byte form", "\xE0\x80\xAF", "\"\\ufffd\\ufffd\\ufffd\""},
      {"surrogate", "\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
      {"highest code point kept", "\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},
      {"empty", "", "\"\""},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE labels a failure with the case name, since EXPECT_EQ alone would not say which
    // row failed.
    SCOPED_TRACE(c.name);
    const GatewayError error{400, error_code::kInvalidParameter, c.message};
    EXPECT_EQ(ErrorBody(error), "{\"status\":40000002,\"message\":" + c.json + "}");
  }
}

TEST(HttpResponseTest, ErrorResponseCarriesTheStatusAndJsonBody) {
  const GatewayError error{503, error_code::kBusy, "服务繁忙"};
  const HttpResponse response = ErrorResponse(error);
  EXPECT_EQ(response.status, 503);
  EXPECT_EQ(response.content_type, kErrorContentType);
  EXPECT_EQ(response.body, "{\"status\":50300001,\"message\":\"服务繁忙\"}");
}

// Any status outside the table, including zero and negative ones, gets "Unknown" rather than
// failing.
TEST(HttpResponseTest, NamesEveryStatusTheGatewaySends) {
  const struct {
    int status;
    std::string_view reason;
  } cases[] = {
      {200, "OK"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {408, "Request Timeout"},
      {413, "Content Too Large"},
      {414, "URI Too Long"},
      {431, "Request Header Fields Too Large"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {503, "Service Unavailable"},
      {505, "HTTP Version Not Supported"},
      {299, "Unknown"},
      {0, "Unknown"},
      {-404, "Unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReasonPhrase(c.status), c.reason) << c.status;
  }
}

// Header order is fixed: Content-Type, which is left out when the type is empty, then
// Content-Length, then Retry-After only when the fourth field is set, then Connection as
// keep-alive or close according to the flag. Content-Length counts bytes: the 404 body is 41 bytes
// because its three Chinese characters take three bytes each. The ""s literal keeps the audio
// body's NUL, so it counts as one of the 5 bytes.
TEST(HttpResponseTest, SerializesTheStatusLineHeadersAndBody) {
  const struct {
    const char* name;
    HttpResponse response;
    bool keep_alive;
    std::string wire;
  } cases[] = {
      {"audio kept alive",
       {200, "audio/mpeg", "ID3\0\xFF"s},
       true,
       "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 5\r\n"
       "Connection: keep-alive\r\n\r\nID3\0\xFF"s},
      {"error then close", ErrorResponse({404, error_code::kNotFound, "找不到"}), false,
       "HTTP/1.1 404 Not Found\r\nContent-Type: application/json; charset=utf-8\r\n"
       "Content-Length: 41\r\nConnection: close\r\n\r\n"
       "{\"status\":40400001,\"message\":\"找不到\"}"},
      {"busy, with when to ask again",
       {503, kErrorContentType, "{}", 1},
       true,
       "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; charset=utf-8\r\n"
       "Content-Length: 2\r\nRetry-After: 1\r\nConnection: keep-alive\r\n\r\n{}"},
      {"no body, no type",
       {204, "", ""},
       true,
       "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n"},
      {"unknown status",
       {299, "text/plain", "x"},
       false,
       "HTTP/1.1 299 Unknown\r\nContent-Type: text/plain\r\nContent-Length: 1\r\n"
       "Connection: close\r\n\r\nx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SerializeResponse(c.response, c.keep_alive), c.wire);
  }
}

}  // namespace
}  // namespace shengxia::gateway
