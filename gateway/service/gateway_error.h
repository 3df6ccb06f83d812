#pragma once

#include <cstdint>
#include <string>

// An error answer of the gateway: the HTTP status, the service's own code
// and a message a user understands (UTF-8, naming the parameter at fault).
// Sent as {"status":CODE,"message":"..."} with Content-Type
// "application/json; charset=utf-8".
namespace shengxia::gateway {

namespace error_code {
inline constexpr std::int32_t kMalformedRequest = 40000000;
inline constexpr std::int32_t kMissingParameter = 40000001;
inline constexpr std::int32_t kInvalidParameter = 40000002;
inline constexpr std::int32_t kTextTooLong = 40000003;
inline constexpr std::int32_t kBadToken = 40100001;
inline constexpr std::int32_t kBadAppkey = 40300001;
inline constexpr std::int32_t kNotFound = 40400001;
inline constexpr std::int32_t kMethodNotAllowed = 40500001;
inline constexpr std::int32_t kRequestTimeout = 40800001;
inline constexpr std::int32_t kBodyTooLarge = 41300001;
inline constexpr std::int32_t kRequestTooLong = 41400001;
inline constexpr std::int32_t kHeadTooLarge = 43100001;
inline constexpr std::int32_t kSynthesisFailed = 50000001;
inline constexpr std::int32_t kNotImplemented = 50100001;
inline constexpr std::int32_t kBusy = 50300001;
inline constexpr std::int32_t kVersionNotSupported = 50500001;
}  // namespace error_code

struct GatewayError {
  int http_status = 400;
  std::int32_t code = error_code::kInvalidParameter;
  std::string message;

  friend bool operator==(const GatewayError&, const GatewayError&) = default;
};

inline constexpr char kErrorContentType[] = "application/json; charset=utf-8";

// The JSON body of `error`; the message is escaped as a JSON string.
std::string ErrorBody(const GatewayError& error);

}  // namespace shengxia::gateway
