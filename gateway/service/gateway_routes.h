#pragma once

#include <string>
#include <variant>

#include "gateway/service/http_response.h"
#include "gateway/service/request_head.h"
#include "gateway/service/tts_request.h"

// What the gateway does with a request it has read whole: answer at once,
// or synthesize. Pure: thread-safe.
namespace shengxia::gateway {

// The Content-Type of every audio answer, whatever the format, as the real
// service sends it.
inline constexpr char kAudioContentType[] = "audio/mpeg";

// A synthesis job and what the log says about it.
struct SynthesisJob {
  TtsRequest request;
  std::string summary;  // "voice=… format=… sample_rate=… chars=…"
};

// GET on the synthesis path with a valid query: a job. Anything else: the
// answer — 405 for another method on the synthesis path, 404 for another
// path (its message names the path with every byte outside printable
// ASCII percent-encoded), or the query's error.
using Routed = std::variant<HttpResponse, SynthesisJob>;
Routed RouteRequest(const RequestHead& head, const ExpectedCredentials& credentials);

// The answer to a synthesis result: the audio, or the "failed" error.
HttpResponse SynthesisResponse(const std::optional<std::string>& audio);

// The answer when the synthesis queue is full: 503, with the Retry-After
// that clients wait for before asking again.
HttpResponse BusyResponse();

}  // namespace shengxia::gateway
