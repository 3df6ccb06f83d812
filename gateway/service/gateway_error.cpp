#include "gateway/service/gateway_error.h"

#include <cstdio>

namespace shengxia::gateway {
namespace {

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

std::string ErrorBody(const GatewayError& error) {
  std::string body = "{\"status\":" + std::to_string(error.code) + ",\"message\":";
  AppendJsonString(body, error.message);
  body += '}';
  return body;
}

}  // namespace shengxia::gateway
