#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gateway/service/gateway_error.h"

// The gateway's answers on the wire. Pure functions: thread-safe.
namespace shengxia::gateway {

struct HttpResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  // Sent as Retry-After: when a client should ask again, in seconds.
  std::optional<int> retry_after_seconds = std::nullopt;
};

// The JSON answer for `error` (Content-Type kErrorContentType).
HttpResponse ErrorResponse(const GatewayError& error);

// The reason phrase of `status` ("OK", "Not Found", ...); "Unknown" for a
// status without one.
std::string_view ReasonPhrase(int status);

// "HTTP/1.1 <status> <reason>" with Content-Type (left out when empty),
// Content-Length, Retry-After (when set) and Connection ("keep-alive" or
// "close") headers, the blank line and the body. The content type is the
// gateway's own, never a client's, and is written as it is.
std::string SerializeResponse(const HttpResponse& response, bool keep_alive);

}  // namespace shengxia::gateway
