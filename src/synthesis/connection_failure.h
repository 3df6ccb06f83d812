#pragma once

#include <string>
#include <string_view>

#include "platform/http_engine/transfer_failure.h"

// What the user is told when a synthesis request got no HTTP answer at
// all: what went wrong, where, and what to try. Shared by every front end.
// Pure functions: thread-safe.
namespace shengxia::synthesis {

// "host" or "host:port" as the failure names them (the port only when the
// address gave one).
std::string FailureEndpoint(const platform::TransferFailure& failure);

// One Chinese paragraph for `failure` (its kind is not kNone), UTF-8. It
// names the host (and port), the time limit of a time-out, the problem of
// a rejected certificate, and for failures without a sentence of their own
// the engine's reason after a Chinese lead sentence. A failure of the proxy
// the request went through (failure.through_proxy) names the proxy rather
// than the service and points at the proxy settings. A request that never
// went out is described without the engine's reason, which may quote the
// whole URL. `fallback_endpoint`
// is named when the failure knows no host (a request that never went out).
std::string ConnectionFailureText(const platform::TransferFailure& failure,
                                  std::string_view fallback_endpoint);

// The same failure in one short line for a log: a few Chinese words for the
// kind (saying so when it is the proxy's), and the engine's reason (not for
// a request that never went out).
// UTF-8.
std::string ConnectionFailureSummary(const platform::TransferFailure& failure);

}  // namespace shengxia::synthesis
