/*
 * Forwards each public member of HttpEngine to the Request object held by its shared pointer, so
 * every copy of an engine drives the same request and the object lives until the last copy goes.
 * The only work done here is turning the three Send forms into one optional body and handing out
 * the calling thread's last error.
 */
#include "platform/http_engine/http_engine.h"

#include <utility>

#include "platform/http_engine/last_error.h"
#include "platform/http_engine/request.h"

namespace shengxia::platform {

// Each default-constructed engine gets a fresh Request; copying an engine copies only the pointer,
// which is what the defaulted operator== compares.
HttpEngine::HttpEngine() : request_(std::make_shared<Request>()) {}

bool HttpEngine::Open(std::string_view method, std::string_view url, bool async) {
  return request_->Open(method, url, async);
}

// nullopt stands for no body, unlike the engaged empty string the other overloads pass for empty
// input; ConfigureMethod sends an empty string as a zero-length body for methods other than GET.
bool HttpEngine::Send() { return request_->Send(std::nullopt); }

// The text is copied byte for byte, not re-encoded.
bool HttpEngine::Send(std::string_view text_body) {
  return request_->Send(std::string(text_body));
}

bool HttpEngine::Send(std::span<const std::uint8_t> body) {
  // The explicit size keeps every byte, NUL included, when the bytes are copied into the string.
  return request_->Send(std::string(reinterpret_cast<const char*>(body.data()), body.size()));
}

bool HttpEngine::WaitForResponse(std::int32_t timeout_seconds) {
  return request_->WaitForResponse(timeout_seconds);
}

bool HttpEngine::Abort() { return request_->Abort(); }

void HttpEngine::Interrupt() { request_->Interrupt(); }

bool HttpEngine::SetRequestHeader(std::string_view name, std::string_view value) {
  return request_->SetRequestHeader(name, value);
}

std::string HttpEngine::GetResponseHeader(std::string_view name) const {
  return request_->GetResponseHeader(name);
}

std::string HttpEngine::GetAllResponseHeaders() const { return request_->GetAllResponseHeaders(); }

Bytes HttpEngine::ResponseBody() const { return request_->ResponseBody(); }

std::shared_ptr<const Bytes> HttpEngine::SharedResponseBody() const {
  return request_->SharedResponseBody();
}

std::string HttpEngine::ResponseText() const { return request_->ResponseText(); }

ResponseStream HttpEngine::GetResponseStream() const { return request_->GetResponseStream(); }

std::int32_t HttpEngine::Status() const { return request_->Status(); }

std::string HttpEngine::StatusText() const { return request_->StatusText(); }

TransferFailure HttpEngine::LastFailure() const { return request_->LastFailure(); }

HttpOptionValue HttpEngine::GetOption(std::int32_t index) const {
  return request_->GetOption(index);
}

bool HttpEngine::SetOption(std::int32_t index, const HttpOptionValue& value) {
  return request_->SetOption(index, value);
}

bool HttpEngine::SetTimeouts(std::int32_t resolve, std::int32_t connect, std::int32_t send,
                             std::int32_t receive) {
  return request_->SetTimeouts(resolve, connect, send, receive);
}

bool HttpEngine::SetTotalTimeout(std::int32_t milliseconds) {
  return request_->SetTotalTimeout(milliseconds);
}

bool HttpEngine::SetMaxResponseSize(std::uint64_t bytes) {
  return request_->SetMaxResponseSize(bytes);
}

bool HttpEngine::SetProxy(std::int32_t setting, std::string_view server, std::string_view bypass) {
  return request_->SetProxy(setting, server, bypass);
}

bool HttpEngine::SetProxyFromEnvironment() { return request_->SetProxyFromEnvironment(); }

bool HttpEngine::SetCredentials(std::string_view user, std::string_view password,
                                std::int32_t flags) {
  return request_->SetCredentials(user, password, flags);
}

bool HttpEngine::SetClientCertificate(std::string_view pem_path) {
  return request_->SetClientCertificate(pem_path);
}

bool HttpEngine::SetAutoLogonPolicy(std::int32_t policy) {
  return request_->SetAutoLogonPolicy(policy);
}

// Returns a copy of the thread-local reason, so later failures on this thread leave the caller's
// string unchanged.
std::string LastHttpEngineError() { return http_engine_internal::LastError(); }

}  // namespace shengxia::platform
