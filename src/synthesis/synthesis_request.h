#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/bytes.h"
#include "synthesis/request_url.h"
#include "synthesis/text_splitting.h"

// One synthesis request to the service: the URL, the HTTP GET, and the
// answer read as audio or as a failure the user can understand. Each call
// uses its own request object: calls may run on several threads at once.
namespace shengxia::synthesis {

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
  // The most characters one request carries; a longer text is split.
  std::size_t piece_limit = kDefaultPieceLimit;
  // With the built-in default address: start the local gateway
  // (`gateway_program`, see FindGatewayProgram) when nothing answers there.
  bool start_local_gateway = false;
  std::optional<std::filesystem::path> gateway_program;
};

// Why a request gave no audio. Texts are UTF-8.
struct SynthesisFailure {
  std::string message;   // what the user is told
  std::string summary;   // one line for a log: never the credentials, the text or the body
  std::string endpoint;  // the service's host and port as the address names them
};

struct SynthesisResult {
  std::optional<platform::Bytes> audio;  // the answer's audio; nullopt on failure
  SynthesisFailure failure;              // set when there is no audio
};

// Sends the GET for `parameters` to the connection's service and returns
// the body when the answer's Content-Type is audio/mpeg (IsAudioMediaType).
// Otherwise the failure: the connection's (ConnectionFailureText) when no
// HTTP answer came, else the answer's (ErrorAnswerText).
SynthesisResult RequestSynthesis(const SynthesisParameters& parameters,
                                 const ServiceConnection& connection);

// The same for a request URL built already (BuildRequestUrlForUtf8Text).
SynthesisResult RequestSynthesisAt(const std::string& url, const ServiceConnection& connection);

// The host and port of the service address for `gateway` ("127.0.0.1:18080",
// "tts.example.com").
std::string ServiceEndpoint(std::string_view gateway);

}  // namespace shengxia::synthesis
