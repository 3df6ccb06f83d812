#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include <curl/curl.h>

#include "platform/bytes.h"
#include "platform/http_engine/cookie_jar.h"
#include "platform/http_engine/curl_handles.h"
#include "platform/http_engine/progress_watch.h"
#include "platform/http_engine/proxy_route.h"
#include "platform/http_engine/response_headers.h"
#include "platform/http_engine/transfer_failure.h"

// Drives one libcurl easy handle through its transfers and collects what
// comes back. The handles live as long as this object, and so do the
// connections (kept by the multi handle that runs the easy one) and the
// cookies: later transfers reuse keep-alive connections and send the
// cookies earlier responses set.
//
// Run belongs to one thread at a time; Abort may be called from any thread.
namespace shengxia::platform::http_engine_internal {

// What a transfer needs to know beyond the options set on the handle.
struct TransferPlan {
  IdleLimits idle;
  std::chrono::milliseconds total_timeout{0};  // 0: none
  std::uint64_t max_body_bytes = 0;            // 0: none
  bool https = false;                          // the request's URL is https

  std::chrono::milliseconds connect_timeout{0};  // only for the failure reason
  long max_redirects = 0;                        // only for the failure reason
  std::int64_t body_size = 0;                    // of the request
  bool caller_cookie_header = false;             // the caller wrote a Cookie header
  ProxyRoute proxy;                              // only for the failure reason
};

struct TransferResult {
  bool ok = false;
  TransferFailure failure;  // why not, when !ok
  ResponseHeaders headers;
  Bytes body;
};

class Transfer {
 public:
  Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() = default;

  // Empty when the handles were created; otherwise why they were not, and
  // every Run fails with that reason.
  const std::string& setup_error() const { return setup_error_; }
  // For configuring the next request; never while Run is under way.
  CURL* easy() const { return easy_.get(); }

  // Forgets an Abort meant for an earlier transfer; call before each Run,
  // on the thread that may later call Abort.
  void PrepareRun() {
    watch_.ClearAbort();
    if (cancelled_.load(std::memory_order_relaxed)) watch_.RequestAbort();
  }
  // Performs the request configured on easy() and returns when it is
  // complete, failed, timed out or was aborted. Only a complete response
  // has headers and a body.
  TransferResult Run(const TransferPlan& plan);
  // Makes a Run under way (or the next one, until PrepareRun) end soon as
  // aborted. Thread-safe.
  void Abort();
  // Makes the Run under way and every later one end at once as aborted:
  // for giving up a request object for good. Thread-safe.
  void Cancel();

 private:
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
  static int OnProgress(void* self, curl_off_t download_total, curl_off_t download_now,
                        curl_off_t upload_total, curl_off_t upload_now);
  static int OnRequestStarting(void* self, char* primary_ip, char* local_ip, int primary_port,
                               int local_port);

  // Reserves room for the body the response announces; false when it
  // announces more than the plan allows.
  bool ReserveBody();
  // Whether `more` further body bytes stay within the plan's limit.
  bool BodyFits(std::size_t more) const;
  TransferResult Finish(CURLcode code, StopReason stop, const TransferPlan& plan);

  // Declared in this order so that the easy handle goes first: libcurl
  // refuses to free a jar a handle still uses.
  CurlMulti multi_;
  CookieJar cookies_;
  CurlEasy easy_;
  std::string setup_error_;
  std::atomic<bool> cancelled_{false};
  std::array<char, CURL_ERROR_SIZE> error_buffer_{};
  ProgressWatch watch_;
  ResponseHeaders headers_;
  Bytes body_;
  bool body_reserved_ = false;
  std::uint64_t max_body_bytes_ = 0;  // of the running transfer; 0: none
  bool body_too_large_ = false;
  bool status_seen_ = false;  // a status line arrived since the last complete header block
  bool headers_complete_ = false;
};

}  // namespace shengxia::platform::http_engine_internal
