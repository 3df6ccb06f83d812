#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "platform/http_engine/progress_watch.h"
#include "platform/http_engine/transfer_failure.h"

// What ended a failed transfer: its kind and place for callers, and a
// plain-English reason for LastHttpEngineError(). Pure and thread-safe.
namespace shengxia::platform::http_engine_internal {

// What the transfer was asked to do, for naming the cause of a failure.
struct FailureContext {
  std::string url;  // the URL of the request that failed (the last of a redirect chain)
  std::chrono::milliseconds connect_timeout{0};
  IdleLimits idle;
  std::chrono::milliseconds total_timeout{0};
  long max_redirects = 0;
  std::uint64_t max_body_bytes = 0;
  bool body_too_large = false;  // the transfer stopped because the body outgrew max_body_bytes
  bool https = false;           // the request started out as https
  bool inside_headers = false;  // it ended after a status line, before the headers' end
  long os_errno = 0;  // the system's error number libcurl saw, 0 when none
  long certificate_verdict = 0;  // the TLS library's verification result, 0 when none
  // The proxy the request went through (as its setting names it), nullopt
  // when it went direct.
  std::optional<std::string> proxy;
  long connect_code = 0;  // the proxy's HTTP answer to CONNECT, 0 when none
};

// One sentence naming why the transfer ended with `code`. `stop` is the
// watch's verdict when the transfer was stopped from outside libcurl;
// `details` is the text libcurl left in its error buffer (may be empty).
std::string DescribeTransferFailure(CURLcode code, StopReason stop, std::string_view details,
                                    const FailureContext& context);

// The failure as a value: its kind, the host and port of context.url, the
// limit involved, the proxy when the failure is the proxy's, and
// DescribeTransferFailure's sentence as the reason.
TransferFailure ClassifyTransferFailure(CURLcode code, StopReason stop, std::string_view details,
                                        const FailureContext& context);

// A failure that happened before any transfer ran (kind kNotSent).
TransferFailure FailureBeforeTransfer(std::string reason);

}  // namespace shengxia::platform::http_engine_internal
