#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bytes.h"
#include "platform/failure.h"
#include "synthesis/local_gateway.h"
#include "synthesis/request_url.h"
#include "synthesis/text_splitting.h"

// One synthesis request to the service: the URL, the HTTP GET, and the
// answer read as audio or as a failure the user can understand. A busy
// service (503, 429) is asked again a few times before that counts as a
// failure (see busy_retry.h). Each call uses its own request object: calls
// may run on several threads at once.
namespace shengxia::synthesis {

class RequestPool;

// The longest one request may take in all, unless the settings say
// otherwise.
inline constexpr std::chrono::seconds kDefaultRequestTimeLimit{120};
// The largest answer taken, unless the settings say otherwise.
inline constexpr std::uint64_t kDefaultMaxAnswerBytes = std::uint64_t{64} * 1024 * 1024;

// Where synthesis requests go and how.
struct ServiceConnection {
  // The configured service address (info.json's "gateway", code page 936);
  // empty for the built-in default.
  std::string gateway;
  // Certificate and host name checks off, for a private gateway with a
  // certificate nobody vouches for. Off by default.
  bool insecure_tls = false;
  // The longest wait for connecting and for each step of the answer;
  // nullopt keeps the request object's own limits.
  std::optional<std::chrono::milliseconds> time_limit;
  // The longest one request may take from start to end, however steadily
  // its answer trickles in (a busy service's retries not counted).
  std::chrono::milliseconds total_time_limit = kDefaultRequestTimeLimit;
  // An answer larger than this stops the transfer and fails the request.
  std::uint64_t max_answer_bytes = kDefaultMaxAnswerBytes;
  // The most characters one request carries; a longer text is split.
  std::size_t piece_limit = kDefaultPieceLimit;
  // The proxy, code page 936: nullopt takes it from the environment as curl
  // does (https_proxy, http_proxy, all_proxy, no_proxy); "" goes direct
  // whatever the environment says; otherwise the proxy's URL
  // ("http://host:port", "socks5://host:port", ...). See ApplyProxy
  // (request_proxy.h).
  std::optional<std::string> proxy;
  // With the built-in default address: start the local gateway
  // (`gateway_program`, see FindGatewayProgram) when nothing answers there.
  bool start_local_gateway = false;
  std::optional<std::filesystem::path> gateway_program;
  // Whether this run found already that the gateway cannot be started;
  // copies of the connection share it. A new run gets a new one.
  std::shared_ptr<GatewayStartAttempt> gateway_start = std::make_shared<GatewayStartAttempt>();
};

// The audio of an answer, shared with the request object that received it
// rather than copied.
using AudioBody = std::shared_ptr<const platform::Bytes>;
// The audio, or why there is none: kConnection when no HTTP answer came
// (ConnectionFailureText), kNotAudio for an answer labelled audio that is
// not audio of the format asked for, kServiceBusy for a service still busy
// after its tries, else kServiceError (ErrorAnswerText). The failure's
// `where` is the service's host and port.
using AudioResult = platform::Result<AudioBody>;

// Sends the GET for `parameters` to the connection's service, on a request
// object of its own, and returns the body when the answer's Content-Type
// is audio/mpeg (IsAudioMediaType) and the body is audio of the format
// asked for (FindNotAudio). The answer may be at most
// connection.max_answer_bytes and take at most connection.total_time_limit.
AudioResult RequestSynthesis(const SynthesisParameters& parameters,
                             const ServiceConnection& connection);

// The same for `utf8_text` in place of parameters.text (which is not
// used): the piece of a long text, or a text from outside the window that
// code page 936 cannot hold (see BuildRequestUrlForUtf8Text).
AudioResult RequestSynthesisOfUtf8Text(const SynthesisParameters& parameters,
                                       std::string_view utf8_text,
                                       const ServiceConnection& connection);

// The same on a request object of `pool`, whose connection the run's other
// requests reuse.
AudioResult RequestSynthesisOfUtf8Text(const SynthesisParameters& parameters,
                                       std::string_view utf8_text,
                                       const ServiceConnection& connection, RequestPool& pool);

// The host and port of the service address for `gateway` ("127.0.0.1:18080",
// "tts.example.com").
std::string ServiceEndpoint(std::string_view gateway);

}  // namespace shengxia::synthesis
