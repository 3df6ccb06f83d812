#include "synthesis/synthesis_request.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "http/http_request.h"
#include "platform/text/cp936_codec.h"
#include "synthesis/connection_failure.h"
#include "synthesis/local_gateway.h"
#include "synthesis/service_address.h"
#include "synthesis/service_answer.h"

namespace shengxia::synthesis {
namespace {

std::int32_t Milliseconds(std::chrono::milliseconds limit) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(limit.count(), 0, std::numeric_limits<std::int32_t>::max()));
}

SynthesisFailure FromAnswer(const http::HttpRequest& request, const std::string& content_type,
                            std::string endpoint) {
  const platform::Bytes body = request.ResponseBody();
  const std::string status_text = platform::Cp936ToUtf8(request.StatusText());
  const std::string type = platform::Cp936ToUtf8(content_type);
  const ErrorAnswer answer{.status = request.Status(),
                           .status_text = status_text,
                           .content_type = type,
                           .body = body};
  return {.message = ErrorAnswerText(answer),
          .summary = ErrorAnswerSummary(answer),
          .endpoint = std::move(endpoint)};
}

SynthesisFailure FromTransfer(const platform::TransferFailure& failure, std::string endpoint) {
  return {.message = ConnectionFailureText(failure, endpoint),
          .summary = ConnectionFailureSummary(failure),
          .endpoint = std::move(endpoint)};
}

}  // namespace

std::string ServiceEndpoint(std::string_view gateway) {
  const std::string base = ServiceBaseAddress(gateway);
  std::string_view address = base;
  address.remove_prefix(std::min(address.size(), address.find("://") + 3));
  return std::string(address.substr(0, address.find('/')));
}

SynthesisResult RequestSynthesis(const SynthesisParameters& parameters,
                                 const ServiceConnection& connection) {
  return RequestSynthesisAt(BuildRequestUrl(parameters, connection.gateway), connection);
}

SynthesisResult RequestSynthesisAt(const std::string& url, const ServiceConnection& connection) {
  std::optional<std::string> gateway_problem;
  if (connection.start_local_gateway && IsDefaultGateway(connection.gateway)) {
    gateway_problem = EnsureLocalGateway(connection.gateway_program);
  }
  http::HttpRequest request;
  request.Initialize();
  request.Reset();
  // Reset lets every certificate through; this request carries the
  // credentials, so the checks come back on unless the user chose otherwise.
  request.SetIgnoreCertificateErrors(connection.insecure_tls);
  if (connection.time_limit) {
    const std::int32_t limit = Milliseconds(*connection.time_limit);
    // No separate budget for resolving: connecting's covers it.
    request.SetTimeouts(0, limit, limit, limit);
  }
  request.SetAutoHeaders(false);
  request.Open("GET", url);
  request.Send();
  const std::string content_type = request.ResponseHeader("Content-Type");
  if (IsAudioMediaType(content_type)) {
    return {.audio = request.ResponseBody(), .failure = {}};
  }
  std::string endpoint = ServiceEndpoint(connection.gateway);
  if (const platform::TransferFailure failure = request.LastFailure()) {
    SynthesisFailure described = FromTransfer(failure, std::move(endpoint));
    if (gateway_problem) {
      described.message += "\n" + *gateway_problem;
      described.summary += "; " + *gateway_problem;
    }
    return {.audio = std::nullopt, .failure = std::move(described)};
  }
  return {.audio = std::nullopt, .failure = FromAnswer(request, content_type, std::move(endpoint))};
}

}  // namespace shengxia::synthesis
