#include "gateway/service/gateway_routes.h"

#include <cstdint>

#include "audio/audio_format.h"
#include "gateway/service/query_string.h"
#include "protocol/synthesis_protocol.h"

namespace shengxia::gateway {
namespace {

// Long enough to recognise a path in a message, short enough for a box.
constexpr std::size_t kLongestEchoedPath = 200;
// The wait a busy answer asks for. Retry-After counts whole seconds, and a
// place in the queue comes free with each synthesis that ends, most within
// a second: the shortest wait that is not "at once".
constexpr int kBusyRetrySeconds = 1;

// The path as a message may show it: printable ASCII as it is, every other
// byte as %XX, so the message stays valid UTF-8 whatever was sent.
std::string PrintablePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : path.substr(0, kLongestEchoedPath)) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte > 0x20 && byte < 0x7F) {
      shown += c;
    } else {
      shown += '%';
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0x0F];
    }
  }
  if (path.size() > kLongestEchoedPath) shown += "…";
  return shown;
}

}  // namespace

Routed RouteRequest(const RequestHead& head, const ExpectedCredentials& credentials) {
  const std::string_view target = head.target;
  const std::size_t mark = target.find('?');
  const std::string_view path = target.substr(0, mark);
  const std::string_view query =
      mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
  if (path != protocol::kSynthesisPath) {
    return ErrorResponse(
        {404, error_code::kNotFound, "找不到请求的路径 " + PrintablePath(path)});
  }
  if (head.method != "GET") {
    return ErrorResponse({405, error_code::kMethodNotAllowed, "只支持 GET 请求"});
  }
  std::variant<TtsRequest, GatewayError> read = ReadTtsRequest(ParseQuery(query), credentials);
  if (const auto* error = std::get_if<GatewayError>(&read)) {
    return ErrorResponse(*error);
  }
  TtsRequest& request = std::get<TtsRequest>(read);
  std::string summary = "voice=" + request.voice + " format=" +
                        std::string(audio::FormatName(request.format)) +
                        " sample_rate=" + std::to_string(request.sample_rate) +
                        " chars=" + std::to_string(CountCharacters(request.text));
  return SynthesisJob{std::move(request), std::move(summary)};
}

HttpResponse SynthesisResponse(const std::optional<std::string>& audio) {
  if (!audio) {
    return ErrorResponse({500, error_code::kSynthesisFailed, "语音合成失败"});
  }
  return HttpResponse{.status = 200, .content_type = kAudioContentType, .body = *audio};
}

HttpResponse BusyResponse() {
  HttpResponse response = ErrorResponse({503, error_code::kBusy, "服务繁忙，请稍后再试"});
  response.retry_after_seconds = kBusyRetrySeconds;
  return response;
}

}  // namespace shengxia::gateway
