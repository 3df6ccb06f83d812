#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "platform/http_engine/progress_watch.h"

// Plain-English reasons for failed transfers, for LastHttpEngineError().
// Pure and thread-safe.
namespace shengxia::platform::http_engine_internal {

// What the transfer was asked to do, for naming the cause of a failure.
struct FailureContext {
  std::string url;  // the URL of the request that failed (the last of a redirect chain)
  std::chrono::milliseconds connect_timeout{0};
  IdleLimits idle;
  long max_redirects = 0;
  long os_errno = 0;  // the system's error number libcurl saw, 0 when none
};

// One sentence naming why the transfer ended with `code`. `stop` is the
// watch's verdict when the transfer was stopped from outside libcurl;
// `details` is the text libcurl left in its error buffer (may be empty).
std::string DescribeTransferFailure(CURLcode code, StopReason stop, std::string_view details,
                                    const FailureContext& context);

}  // namespace shengxia::platform::http_engine_internal
