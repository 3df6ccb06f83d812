#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "gateway/service/gateway_error.h"

// Reading an HTTP/1.x request head from the bytes a connection has
// received so far. Pure functions: thread-safe.
namespace shengxia::gateway {

// Limits on what a client may send.
inline constexpr std::size_t kMaxRequestLine = 8 * 1024;  // longer: 414
inline constexpr std::size_t kMaxHeadSize = 16 * 1024;    // longer: 431
inline constexpr std::size_t kMaxBodySize = 1024 * 1024;  // larger: 413

struct RequestHead {
  std::string method;  // as sent (a token)
  std::string target;  // as sent, not decoded
  int minor_version = 1;  // HTTP/1.<minor_version>
  // Header fields in order; names lower-cased, values without surrounding
  // blanks.
  std::vector<std::pair<std::string, std::string>> headers;
  std::size_t content_length = 0;  // the body that follows the head
  // Whether the connection may carry another request after this one
  // (HTTP/1.1 unless "Connection: close"; HTTP/1.0 only with
  // "Connection: keep-alive").
  bool keep_alive = true;
  // Bytes of the request line, the header lines and the blank line.
  std::size_t head_size = 0;
};

// The buffer does not yet hold a whole head (and nothing seen so far is
// wrong).
struct NeedMoreBytes {};

// What the start of `buffer` holds: a whole head, the need for more bytes,
// or the error to answer with, after which the connection is closed:
//   400 a malformed request line or header, a bad or conflicting
//       Content-Length, a missing Host in HTTP/1.1 is accepted;
//   414 a request line longer than kMaxRequestLine;
//   431 a head longer than kMaxHeadSize;
//   413 a Content-Length above kMaxBodySize;
//   501 a Transfer-Encoding (chunked bodies are not taken);
//   505 an HTTP version other than 1.0 and 1.1.
// Empty lines before the request line are skipped, as RFC 9112 allows.
// Lines may end with CR LF or a bare LF. Error messages are Chinese and
// never echo what the client sent.
using HeadParse = std::variant<NeedMoreBytes, RequestHead, GatewayError>;
HeadParse ParseRequestHead(std::string_view buffer);

// The value of header `lower_name` in `head`, or nullptr when absent.
const std::string* FindHeader(const RequestHead& head, std::string_view lower_name);

}  // namespace shengxia::gateway
