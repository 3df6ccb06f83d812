#include "gateway/service/gateway_error.h"

#include <cstdio>
#include <string_view>

#include "platform/text/utf_codec.h"

namespace shengxia::gateway {
namespace {

using platform::Utf8SequenceLength;

// `text` as a JSON string that is always valid UTF-8: each byte that is not
// part of a well-formed sequence becomes U+FFFD.
void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t index = 0; index < text.size();) {
    const char c = text[index];
    const auto byte = static_cast<unsigned char>(c);
    const std::size_t length = Utf8SequenceLength(text, index);
    if (length == 0) {
      out += "\\ufffd";
      ++index;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out.append(text.substr(index, length));
    }
    index += length;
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
