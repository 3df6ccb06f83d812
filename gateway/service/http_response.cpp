/*
 * Builds the HTTP answers the gateway puts on the wire: ErrorResponse turns a GatewayError into a
 * JSON answer carrying the error's own status, ReasonPhrase maps a status to its phrase, and
 * SerializeResponse joins status line, headers and body into one string ready to send.
 */
#include "gateway/service/http_response.h"

namespace shengxia::gateway {

HttpResponse ErrorResponse(const GatewayError& error) {
  return HttpResponse{
      .status = error.http_status, .content_type = kErrorContentType, .body = ErrorBody(error)};
}

// Only the statuses listed get a phrase; any other, such as 302, falls to "Unknown" but is still
// sent with its own number.
std::string_view ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Content Too Large";
    case 414:
      return "URI Too Long";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Unknown";
  }
}

// For status 404, an empty content type, body "{}" and keep_alive false this yields "HTTP/1.1 404
// Not Found\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}".
std::string SerializeResponse(const HttpResponse& response, bool keep_alive) {
  const std::string_view reason = ReasonPhrase(response.status);
  const std::string length = std::to_string(response.body.size());
  std::string wire;
  // 128 bytes covers the status line and the fixed header names and values, so appending seldom
  // reallocates.
  wire.reserve(128 + response.content_type.size() + response.body.size());
  wire += "HTTP/1.1 ";
  wire += std::to_string(response.status);
  wire += ' ';
  wire += reason;
  wire += "\r\n";
  if (!response.content_type.empty()) {
    wire += "Content-Type: ";
    wire += response.content_type;
    wire += "\r\n";
  }
  // Content-Length is written even for an empty body, so a keep-alive client knows where the
  // answer ends.
  wire += "Content-Length: ";
  wire += length;
  // Headers after Content-Length begin with their own CRLF, so Content-Length's line is closed by
  // whichever header comes next.
  if (response.retry_after_seconds) {
    wire += "\r\nRetry-After: ";
    wire += std::to_string(*response.retry_after_seconds);
  }
  wire += "\r\nConnection: ";
  wire += keep_alive ? "keep-alive" : "close";
  wire += "\r\n\r\n";
  wire += response.body;
  return wire;
}

}  // namespace shengxia::gateway
