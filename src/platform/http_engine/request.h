#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/bytes.h"
#include "platform/http_engine/curl_handles.h"
#include "platform/http_engine/easy_setup.h"
#include "platform/http_engine/http_engine.h"
#include "platform/http_engine/response_headers.h"
#include "platform/http_engine/transfer.h"

// The request object behind HttpEngine. Its members do what HttpEngine's
// do and set the calling thread's last error likewise.
//
// One thread drives it. An async Send runs the transfer on a thread the
// object owns; the response fields are guarded by a mutex because that
// thread publishes them. Open, Abort and the destructor stop and join it.
namespace shengxia::platform {

class HttpEngine::Request {
 public:
  Request() = default;
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  ~Request();

  bool Open(std::string_view method, std::string_view url, bool async);
  // `body` nullopt: the request carries none.
  bool Send(std::optional<std::string> body);
  bool WaitForResponse(std::int32_t timeout_seconds);
  bool Abort();
  void Interrupt() { transfer_.Cancel(); }

  bool SetRequestHeader(std::string_view name, std::string_view value);

  std::string GetResponseHeader(std::string_view name) const;
  std::string GetAllResponseHeaders() const;
  Bytes ResponseBody() const;
  std::shared_ptr<const Bytes> SharedResponseBody() const;
  std::string ResponseText() const;
  ResponseStream GetResponseStream() const;
  std::int32_t Status() const;
  std::string StatusText() const;
  TransferFailure LastFailure() const;

  HttpOptionValue GetOption(std::int32_t index) const;
  bool SetOption(std::int32_t index, const HttpOptionValue& value);
  bool SetTimeouts(std::int32_t resolve, std::int32_t connect, std::int32_t send,
                   std::int32_t receive);
  bool SetTotalTimeout(std::int32_t milliseconds);
  bool SetMaxResponseSize(std::uint64_t bytes);
  bool SetProxy(std::int32_t setting, std::string_view server, std::string_view bypass);
  bool SetProxyFromEnvironment();
  bool SetCredentials(std::string_view user, std::string_view password, std::int32_t flags);
  bool SetClientCertificate(std::string_view pem_path);
  bool SetAutoLogonPolicy(std::int32_t policy);

 private:
  enum class State {
    kClosed,      // never opened
    kOpened,      // opened, not sent
    kInProgress,  // sent, no answer yet
    kComplete,    // a whole response arrived
    kFailed,
    kAborted,
  };

  struct Response {
    http_engine_internal::ResponseHeaders headers;
    std::shared_ptr<const Bytes> body;
  };

  // False with the reason when libcurl could not give this object handles.
  bool Usable() const;
  // True when a request is open and not being sent; otherwise false with
  // the reason recorded.
  bool OpenedAndIdle();
  // Cancels and joins an async transfer, if one ran.
  void StopWorker();
  void Publish(http_engine_internal::TransferResult result);
  // The complete response, or nullopt after setting the reason there is none.
  // Call with mutex_ held.
  const Response* CompleteResponse() const;

  http_engine_internal::Transfer transfer_;
  http_engine_internal::RequestSettings settings_;
  http_engine_internal::RequestLine line_;
  bool async_ = false;
  // Read by libcurl while a transfer runs; replaced only between transfers.
  std::optional<std::string> body_;
  http_engine_internal::CurlSlist header_list_;
  std::thread worker_;

  mutable std::mutex mutex_;
  std::condition_variable finished_;
  State state_ = State::kClosed;  // guarded by mutex_
  Response response_;             // guarded by mutex_
  TransferFailure failure_;       // guarded by mutex_; of a failed Open or transfer
};

}  // namespace shengxia::platform
