#include "platform/http_engine/request.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "platform/http_engine/body_text.h"
#include "platform/http_engine/http_text.h"
#include "platform/http_engine/last_error.h"
#include "platform/http_engine/transfer_error.h"

namespace shengxia::platform {

using http_engine_internal::ClearLastError;
using http_engine_internal::Fail;
using http_engine_internal::SetLastError;

namespace {

std::string SchemeOf(CURLU* url) {
  char* scheme = nullptr;
  if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || scheme == nullptr) {
    return {};
  }
  std::string copy(scheme);
  curl_free(scheme);
  return copy;
}

// Empty when `url` is an absolute http or https URL libcurl accepts.
std::string CheckUrl(std::string_view url) {
  const http_engine_internal::CurlUrl parsed(curl_url());
  if (!parsed) {
    return "out of memory while checking the URL";
  }
  const std::string text(url);
  if (const CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0);
      code != CURLUE_OK) {
    return "the URL \"" + text + "\" is not valid: " + curl_url_strerror(code);
  }
  const std::string scheme = SchemeOf(parsed.get());
  if (scheme != "http" && scheme != "https") {
    return "the URL \"" + text + "\" is not an http or https URL";
  }
  return {};
}

// Empty when `method` is an HTTP token and `url` an absolute http or https
// URL; otherwise the reason.
std::string CheckRequestLine(std::string_view method, std::string_view url) {
  if (method.empty()) {
    return "the request method is empty";
  }
  for (const char c : method) {
    if (!http_engine_internal::IsTokenCharacter(c)) {
      return "the request method \"" + std::string(method) + "\" is not a valid HTTP method";
    }
  }
  return CheckUrl(url);
}

}  // namespace

HttpEngine::Request::~Request() { StopWorker(); }

bool HttpEngine::Request::Usable() const {
  if (!transfer_.setup_error().empty()) {
    return Fail(transfer_.setup_error());
  }
  return true;
}

void HttpEngine::Request::StopWorker() {
  if (worker_.joinable()) {
    transfer_.Abort();
    worker_.join();
  }
}

bool HttpEngine::Request::Open(std::string_view method, std::string_view url, bool async) {
  if (!Usable()) {
    return false;
  }
  StopWorker();
  {
    const std::lock_guard lock(mutex_);
    state_ = State::kClosed;
    response_ = Response{};
    failure_ = {};
  }
  line_ = {};
  body_.reset();
  if (std::string reason = CheckRequestLine(method, url); !reason.empty()) {
    const std::lock_guard lock(mutex_);
    failure_ = http_engine_internal::FailureBeforeTransfer(reason);
    return Fail(std::move(reason));
  }
  line_.method = method;
  line_.url = url;
  async_ = async;
  {
    const std::lock_guard lock(mutex_);
    state_ = State::kOpened;
  }
  ClearLastError();
  return true;
}

bool HttpEngine::Request::OpenedAndIdle() {
  const std::lock_guard lock(mutex_);
  if (state_ == State::kClosed) {
    return Fail("no request has been opened");
  }
  if (state_ == State::kInProgress) {
    return Fail("the request is already being sent");
  }
  return true;
}

bool HttpEngine::Request::Send(std::optional<std::string> body) {
  if (!Usable()) {
    return false;
  }
  if (!OpenedAndIdle()) {
    return false;
  }
  // A finished async transfer's thread is joined before its handle is reused.
  if (worker_.joinable()) {
    worker_.join();
  }
  body_ = std::move(body);
  if (std::string reason = http_engine_internal::ConfigureEasy(transfer_.easy(), line_, settings_,
                                                               body_, header_list_);
      !reason.empty()) {
    return Fail(std::move(reason));
  }
  const http_engine_internal::TransferPlan plan{
      .idle = http_engine_internal::IdleLimitsOf(settings_),
      .total_timeout = std::chrono::milliseconds(settings_.total_timeout),
      .max_body_bytes = settings_.max_response_bytes,
      .https = http_engine_internal::IsHttpsUrl(line_.url),
      .connect_timeout = http_engine_internal::ConnectTimeout(settings_),
      .max_redirects = settings_.max_redirects,
      .body_size = body_ ? static_cast<std::int64_t>(body_->size()) : 0,
      .caller_cookie_header = http_engine_internal::HasHeaderLine(line_.headers, "Cookie"),
      .proxy = http_engine_internal::ProxyRouteOf(settings_),
  };
  {
    const std::lock_guard lock(mutex_);
    state_ = State::kInProgress;
    response_ = Response{};
    failure_ = {};
  }
  transfer_.PrepareRun();

  if (!async_) {
    http_engine_internal::TransferResult result = transfer_.Run(plan);
    const bool ok = result.ok;
    std::string reason = result.failure.reason;
    Publish(std::move(result));
    if (!ok) {
      return Fail(std::move(reason));
    }
    ClearLastError();
    return true;
  }
  try {
    worker_ = std::thread([this, plan] { Publish(transfer_.Run(plan)); });
  } catch (const std::system_error& error) {
    const std::lock_guard lock(mutex_);
    state_ = State::kFailed;
    failure_ = http_engine_internal::FailureBeforeTransfer(
        std::string("no thread could be started for the request: ") + error.what());
    return Fail(failure_.reason);
  }
  ClearLastError();
  return true;
}

void HttpEngine::Request::Publish(http_engine_internal::TransferResult result) {
  {
    const std::lock_guard lock(mutex_);
    if (result.ok) {
      state_ = State::kComplete;
      response_.headers = std::move(result.headers);
      response_.body = std::make_shared<const Bytes>(std::move(result.body));
    } else {
      state_ = State::kFailed;
      failure_ = std::move(result.failure);
    }
  }
  finished_.notify_all();
}

bool HttpEngine::Request::WaitForResponse(std::int32_t timeout_seconds) {
  if (!Usable()) {
    return false;
  }
  std::unique_lock lock(mutex_);
  const auto settled = [this] { return state_ != State::kInProgress; };
  if (timeout_seconds < 0) {
    finished_.wait(lock, settled);
  } else if (!finished_.wait_for(lock, std::chrono::seconds(timeout_seconds), settled)) {
    return Fail("the response did not arrive within " + std::to_string(timeout_seconds) +
                " seconds");
  }
  switch (state_) {
    case State::kComplete:
      ClearLastError();
      return true;
    case State::kFailed:
      return Fail(failure_.reason);
    case State::kAborted:
      return Fail("the request was aborted");
    case State::kClosed:
      return Fail("no request has been opened");
    case State::kOpened:
    case State::kInProgress:
      break;
  }
  return Fail("the request has not been sent");
}

bool HttpEngine::Request::Abort() {
  if (!Usable()) {
    return false;
  }
  StopWorker();
  {
    const std::lock_guard lock(mutex_);
    if (state_ != State::kClosed) {
      state_ = State::kAborted;
    }
    response_ = Response{};
  }
  finished_.notify_all();
  ClearLastError();
  return true;
}

const HttpEngine::Request::Response* HttpEngine::Request::CompleteResponse() const {
  switch (state_) {
    case State::kComplete:
      ClearLastError();
      return &response_;
    case State::kFailed:
      SetLastError("there is no response: " + failure_.reason);
      break;
    case State::kAborted:
      SetLastError("there is no response: the request was aborted");
      break;
    case State::kInProgress:
      SetLastError("the response has not arrived yet");
      break;
    case State::kClosed:
    case State::kOpened:
      SetLastError("no request has been sent");
      break;
  }
  return nullptr;
}

std::string HttpEngine::Request::GetResponseHeader(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  const Response* response = CompleteResponse();
  if (response == nullptr) {
    return {};
  }
  std::optional<std::string> value = response->headers.Find(name);
  if (!value) {
    SetLastError("the response has no header named \"" + std::string(name) + "\"");
    return {};
  }
  return std::move(*value);
}

std::string HttpEngine::Request::GetAllResponseHeaders() const {
  const std::lock_guard lock(mutex_);
  const Response* response = CompleteResponse();
  return response == nullptr ? std::string() : response->headers.AllLines();
}

Bytes HttpEngine::Request::ResponseBody() const {
  const std::shared_ptr<const Bytes> body = SharedResponseBody();
  return body ? *body : Bytes();
}

std::shared_ptr<const Bytes> HttpEngine::Request::SharedResponseBody() const {
  const std::lock_guard lock(mutex_);
  const Response* response = CompleteResponse();
  return response == nullptr ? nullptr : response->body;
}

std::string HttpEngine::Request::ResponseText() const {
  std::shared_ptr<const Bytes> body;
  std::string charset;
  {
    const std::lock_guard lock(mutex_);
    const Response* response = CompleteResponse();
    if (response == nullptr) {
      return {};
    }
    body = response->body;
    charset = http_engine_internal::CharsetOf(response->headers.Find("Content-Type").value_or(""));
  }
  return body ? http_engine_internal::DecodeBodyText(*body, charset) : std::string();
}

ResponseStream HttpEngine::Request::GetResponseStream() const {
  const std::lock_guard lock(mutex_);
  const Response* response = CompleteResponse();
  return ResponseStream(response == nullptr ? nullptr : response->body);
}

std::int32_t HttpEngine::Request::Status() const {
  const std::lock_guard lock(mutex_);
  const Response* response = CompleteResponse();
  return response == nullptr ? 0 : response->headers.status();
}

TransferFailure HttpEngine::Request::LastFailure() const {
  const std::lock_guard lock(mutex_);
  switch (state_) {
    case State::kComplete:
    case State::kInProgress:
      return {};
    case State::kFailed:
      return failure_;
    case State::kAborted:
      return MakeTransferFailure(TransferFailureKind::kAborted, "the request was aborted");
    case State::kClosed:
      return failure_.kind != TransferFailureKind::kNone
                 ? failure_
                 : http_engine_internal::FailureBeforeTransfer("no request has been opened");
    case State::kOpened:
      break;
  }
  return http_engine_internal::FailureBeforeTransfer("the request has not been sent");
}

std::string HttpEngine::Request::StatusText() const {
  const std::lock_guard lock(mutex_);
  const Response* response = CompleteResponse();
  return response == nullptr ? std::string() : response->headers.status_text();
}

}  // namespace shengxia::platform
