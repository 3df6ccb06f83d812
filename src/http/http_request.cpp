// HttpRequest: life cycle, opening, sending and the response accessors.

#include "http/http_request.h"

#include "http/code_page_text.h"
#include "platform/text/ascii_text.h"
#include "platform/text/cp936_codec.h"
#include "platform/text/http_scheme.h"

namespace shengxia::http {
namespace {

// Set when a call found no engine to talk to; cleared by every call that
// reached the engine, whose own reason then applies.
thread_local std::optional<std::string> t_missing_engine_error;

// Bits that Reset writes to the engine's certificate-error option. SetIgnoreCertificateErrors
// writes platform::ssl_ignore::kAll or 0 instead.
constexpr std::int32_t kIgnoreCertificateErrors = 0x3300;

// Texts held by the object are code page 936, and these two convert them at the engine boundary in
// each direction.
std::string ToUtf8(std::string_view text) { return platform::Cp936ToUtf8(text); }
std::string FromUtf8(std::string_view text) { return platform::Utf8ToCp936(text); }

}  // namespace

// Engine access goes through here so that each call sets or clears the thread's missing-engine
// reason. Without this, LastComError would report a stale reason from an earlier call.
platform::HttpEngine* HttpRequest::Engine() {
  if (!engine_) {
    t_missing_engine_error = "no request object: Initialize was not called";
    return nullptr;
  }
  t_missing_engine_error.reset();
  return &*engine_;
}

const platform::HttpEngine* HttpRequest::Engine() const {
  // The const overload reuses the non-const one because it must still update the thread-local
  // reason; the engine itself is left untouched.
  return const_cast<HttpRequest*>(this)->Engine();
}

// A recorded missing engine takes priority, because then the last call never reached the engine
// and the engine's own error belongs to an earlier call.
std::string HttpRequest::LastComError() {
  if (t_missing_engine_error) {
    return FromUtf8(*t_missing_engine_error);
  }
  return FromUtf8(platform::LastHttpEngineError());
}

// emplace destroys any engine already held before it creates the new one.
void HttpRequest::Initialize() { engine_.emplace(); }

void HttpRequest::Finalize() { engine_.reset(); }

void HttpRequest::Reset() {
  auto_headers_ = true;
  cookie_mode_ = 0;
  follow_redirects_ = true;
  // The own cookie store is framed as "; a=1; b=2; " so that any cookie can be found by searching
  // for "; name=". The text "; " alone is the empty store.
  cookie_text_ = "; ";
  // Without an engine this write is dropped. Reset before Initialize therefore leaves the option
  // unwritten.
  WriteOption(platform::http_option::kSslErrorIgnoreFlags, kIgnoreCertificateErrors);
}

// The order matters: Reset writes an engine option, so it has to run after Initialize.
void HttpRequest::Recreate() {
  Finalize();
  Initialize();
  Reset();
}

void HttpRequest::SetAutoHeaders(std::optional<bool> on) { auto_headers_ = on.value_or(true); }

void HttpRequest::Open(std::optional<std::string_view> method, std::string_view url,
                       std::optional<bool> async) {
  async_ = async.value_or(false);
  const std::string_view verb = method.value_or("GET");
  if (auto_headers_) {
    // The tracking flags are cleared only while auto headers are on, so headers set for an earlier
    // request count as unset again. With auto headers off, is_post_ keeps its previous value.
    is_post_ = platform::ToUpperAscii(verb) == "POST";
    user_agent_set_ = false;
    accept_language_set_ = false;
    content_type_set_ = false;
  }
  url_ = url;
  if (url_.size() < 8 || !platform::HasHttpScheme(url_)) {
    url_.insert(0, "http://");
  }
  // url_ is kept even without an engine, so SetReferer and the cookie store still see the
  // normalised URL.
  if (auto* engine = Engine()) {
    engine->Open(ToUtf8(verb), ToUtf8(url_), async_);
  }
}

bool HttpRequest::Send(std::optional<std::string_view> body, bool keep_existing_cookies) {
  SendWith(body.has_value(), keep_existing_cookies, [&](platform::HttpEngine& engine) {
    // An absent body calls the engine's Send without arguments instead of sending an empty body.
    body ? engine.Send(*body) : engine.Send();
  });
  // The result says nothing about the transfer; callers check Status or LastFailure.
  return true;
}

bool HttpRequest::SendBytes(std::optional<std::span<const std::uint8_t>> body,
                            bool keep_existing_cookies) {
  SendWith(body.has_value(), keep_existing_cookies, [&](platform::HttpEngine& engine) {
    body ? engine.Send(*body) : engine.Send();
  });
  return true;
}

void HttpRequest::SendWith(bool has_body, bool keep_existing_cookies,
                           const std::function<void(platform::HttpEngine&)>& transmit) {
  // Cookies and pending proxy credentials go in before the default headers. AfterSend runs even
  // when there is no engine.
  BeforeSend();
  if (auto_headers_) {
    ApplyDefaultHeaders(has_body);
  }
  if (auto* engine = Engine()) {
    transmit(*engine);
  }
  AfterSend(keep_existing_cookies);
}

void HttpRequest::BeforeSend() {
  if (proxy_credentials_pending_) {
    // Credentials stored by SetProxy are applied once, with flags 1, on the next send. Clearing
    // the flag keeps later sends from repeating them.
    SetCredentials(proxy_user_, proxy_password_, 1);
    proxy_credentials_pending_ = false;
  }
  if (cookie_mode_ == 1) {
    ApplyOwnCookies();
  } else if (cookie_mode_ == 2) {
    ApplySystemCookies();
  }
}

void HttpRequest::AfterSend(bool keep_existing_cookies) {
  // After an asynchronous send the object merges no cookies and follows no redirect, including
  // after WaitForResponse.
  if (async_ || cookie_mode_ <= 0) {
    return;
  }
  if (cookie_mode_ == 1) {
    MergeResponseCookies(keep_existing_cookies);
  } else if (cookie_mode_ == 2) {
    StoreResponseCookiesInSystem(keep_existing_cookies);
  }
  // Only cookie modes 1 and 2 reach this point. In mode 0, the engine follows redirects itself
  // when SetCookieMode enabled that.
  if (follow_redirects_) {
    FollowRedirect();
  }
}

bool HttpRequest::WaitForResponse(std::optional<std::int32_t> timeout_seconds) {
  auto* engine = Engine();
  // A missing timeout is passed as 0. Without an engine the result is false.
  return engine != nullptr && engine->WaitForResponse(timeout_seconds.value_or(0));
}

void HttpRequest::Abort() {
  if (auto* engine = Engine()) engine->Abort();
}

platform::Bytes HttpRequest::ResponseBody() const {
  const auto* engine = Engine();
  return engine ? engine->ResponseBody() : platform::Bytes();
}

std::shared_ptr<const platform::Bytes> HttpRequest::SharedResponseBody() const {
  const auto* engine = Engine();
  return engine ? engine->SharedResponseBody() : nullptr;
}

std::string HttpRequest::ResponseBodyAsText() const {
  const platform::Bytes body = ResponseBody();
  const std::string text(body.begin(), body.end());
  // When the body has no zero byte, find returns npos and substr keeps the whole body.
  return text.substr(0, text.find('\0'));
}

std::string HttpRequest::ResponseText() const {
  const auto* engine = Engine();
  return engine ? FromUtf8(engine->ResponseText()) : std::string();
}

// Utf8ToCodePage's default code page 936 applies, so the result is code page 936 text like the
// object's other texts.
std::string HttpRequest::ResponseTextUtf8() const { return Utf8ToCodePage(ResponseBody()); }

platform::ResponseStream HttpRequest::ResponseStream() const {
  const auto* engine = Engine();
  return engine ? engine->GetResponseStream() : platform::ResponseStream();
}

std::int32_t HttpRequest::Status() const {
  const auto* engine = Engine();
  return engine ? engine->Status() : 0;
}

std::string HttpRequest::StatusText() const {
  const auto* engine = Engine();
  return engine ? FromUtf8(engine->StatusText()) : std::string();
}

std::string HttpRequest::AllResponseHeaders() const {
  const auto* engine = Engine();
  return engine ? FromUtf8(engine->GetAllResponseHeaders()) : std::string();
}

std::string HttpRequest::ResponseHeader(std::string_view name) const {
  const auto* engine = Engine();
  return engine ? FromUtf8(engine->GetResponseHeader(ToUtf8(name))) : std::string();
}

platform::TransferFailure HttpRequest::LastFailure() const {
  if (const auto* engine = Engine()) {
    return engine->LastFailure();
  }
  return platform::MakeTransferFailure(platform::TransferFailureKind::kNotSent,
                                       "no request object: Initialize was not called");
}

std::optional<platform::HttpEngine> HttpRequest::ComObject(
    std::optional<platform::HttpEngine> replacement) {
  if (replacement) {
    // A replacement overwrites the held engine before the return. Without one this is only a read,
    // and the optional is returned by value.
    engine_ = std::move(*replacement);
  }
  return engine_;
}

}  // namespace shengxia::http
