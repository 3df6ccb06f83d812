#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/bytes.h"
#include "platform/http_engine/http_engine.h"

namespace shengxia::http {

// The values HttpRequest::Option may write, each optional.
struct OptionValues {
  std::optional<std::int32_t> integer = {};
  std::optional<std::string_view> text = {};
  std::optional<platform::Bytes> bytes = {};
  std::optional<platform::HttpOptionValue> variant = {};
};

// One HTTP request (or one redirect chain) over the request engine, with
// the program's additions: certificate errors ignored after Reset, "http://"
// put in front of a URL without a scheme, optional default headers, an own
// or the system cookie store, redirects followed by the object itself while
// it manages cookies, and response accessors, among them one that decodes
// the body from UTF-8 into code page 936.
//
// Texts are code page 936 (they cross into UTF-8 at the engine). Failures
// raise nothing: calls yield empty values, and LastComError() says why the
// calling thread's last engine call failed. One object is used by one
// thread; copies (Clone) share the engine request, as two holders of one
// COM object do.
//
// Typical use: Initialize(); Reset(); SetAutoHeaders(false);
// Open("GET", url); Send(); ResponseHeader("Content-Type"); ResponseBody().
class HttpRequest {
 public:
  // Everything zero, false or empty, without an engine: call Initialize and
  // Reset next.
  HttpRequest() = default;
  HttpRequest(const HttpRequest&) = default;
  HttpRequest& operator=(const HttpRequest&) = default;
  HttpRequest(HttpRequest&&) noexcept = default;
  HttpRequest& operator=(HttpRequest&&) noexcept = default;
  ~HttpRequest() = default;

  HttpRequest Clone() const { return *this; }

  // --- Life cycle
  void Initialize();  // creates the engine request
  void Finalize();    // releases it
  // auto headers on, cookie mode 0, redirects followed, an empty own cookie
  // store, certificate errors ignored (option 4 = 0x3300).
  void Reset();
  void Recreate();  // Finalize, Initialize, Reset

  // --- Request (a missing method is "GET", a missing async false)
  void SetAutoHeaders(std::optional<bool> on = {});
  void Open(std::optional<std::string_view> method, std::string_view url,
            std::optional<bool> async = {});
  // Both always return true; a failed transfer shows as an empty response.
  bool Send(std::optional<std::string_view> body = {}, bool keep_existing_cookies = false);
  bool SendBytes(std::optional<std::span<const std::uint8_t>> body = {},
                 bool keep_existing_cookies = false);
  void BeforeSend();
  void AfterSend(bool keep_existing_cookies);
  bool WaitForResponse(std::optional<std::int32_t> timeout_seconds = {});
  void Abort();

  // --- Response
  platform::Bytes ResponseBody() const;
  // The body without a copy, shared with the engine; null without a response.
  std::shared_ptr<const platform::Bytes> SharedResponseBody() const;
  std::string ResponseBodyAsText() const;  // the body's bytes up to the first zero byte
  std::string ResponseText() const;        // the engine's decoding, in code page 936
  std::string ResponseTextUtf8() const;    // the body decoded from UTF-8
  platform::ResponseStream ResponseStream() const;
  std::int32_t Status() const;
  std::string StatusText() const;
  std::string AllResponseHeaders() const;
  std::string ResponseHeader(std::string_view name) const;

  // The engine request (taking `replacement` first when given); nullopt
  // when there is none.
  std::optional<platform::HttpEngine> ComObject(
      std::optional<platform::HttpEngine> replacement = {});
  // Why the calling thread's last engine call failed; empty when it did not.
  static std::string LastComError();
  // Why the last Send got no response (kind kNone when it got one); a
  // request without an engine reports kNotSent.
  platform::TransferFailure LastFailure() const;

  // --- Headers and options
  void ApplyDefaultHeaders(bool has_body);
  void SetHeader(std::string_view name, std::string_view value);
  void BlankHeader(std::string_view name);
  void SetUserAgent(std::optional<std::string_view> value = {});
  void SetReferer(std::optional<std::string_view> value = {});
  void SetAccept(std::optional<std::string_view> value = {});
  void SetAcceptLanguage(std::optional<std::string_view> value = {});
  void SetContentType(std::optional<std::string_view> value = {});
  void MarkAsXmlHttpRequest();
  void SetForwardedFor(std::string_view address);
  void SetTimeouts(std::optional<std::int32_t> resolve = {}, std::optional<std::int32_t> connect = {},
                   std::optional<std::int32_t> send = {},
                   std::optional<std::int32_t> receive = {});
  // The whole request's time limit in milliseconds (0: none, the default)
  // and the largest response body taken (0: any); see HttpEngine.
  void SetTotalTimeout(std::int32_t milliseconds);
  void SetMaxResponseSize(std::uint64_t bytes);
  void SetProxy(std::string_view server, std::string_view user, std::string_view password);
  void SetCredentials(std::string_view user, std::string_view password,
                      std::optional<std::int32_t> flags = {});
  void SetClientCertificate(std::string_view name);
  void SetAutoLogonPolicy(std::optional<std::int32_t> policy = {});
  void SetIgnoreCertificateErrors(std::optional<bool> on = {});

  // Writes the first given of integer, text, bytes, variant to the option,
  // then returns the option's value.
  platform::HttpOptionValue Option(std::int32_t index, const OptionValues& values = {});

  // --- Cookies
  void SetCookieMode(std::optional<std::int32_t> mode = {});
  void MergeResponseCookies(bool keep_existing_cookies);
  void StoreResponseCookiesInSystem(bool keep_existing_cookies);
  void ApplyOwnCookies();
  void ApplySystemCookies();
  void SetCookieHeader(std::string_view cookies);
  void StoreCookieTextInSystem(std::string_view cookies);
  bool AddCookies(std::string_view cookies);
  bool RemoveCookies(std::string_view names);
  std::string Cookies(std::optional<std::string_view> replacement = {});
  std::string Cookie(std::string_view name, std::optional<bool> with_name = {}) const;
  std::string ResponseCookies() const;
  std::string ResponseCookie(std::string_view name) const;

  // --- Redirects
  void SetFollowRedirects(std::optional<bool> on = {});
  void FollowRedirect(std::optional<bool> keep_existing_cookies = {});
  std::string RedirectUrl(bool resolve) const;

  // --- State, for callers and tests
  const std::string& url() const { return url_; }
  bool is_post() const { return is_post_; }
  bool is_async() const { return async_; }
  bool auto_headers() const { return auto_headers_; }
  bool user_agent_set() const { return user_agent_set_; }
  bool content_type_set() const { return content_type_set_; }
  bool accept_language_set() const { return accept_language_set_; }
  std::int32_t cookie_mode() const { return cookie_mode_; }
  const std::string& cookie_text() const { return cookie_text_; }
  bool proxy_credentials_pending() const { return proxy_credentials_pending_; }
  bool follow_redirects() const { return follow_redirects_; }
  std::int32_t redirect_count() const { return redirect_count_; }

 private:
  // The engine, or nullptr (recording the reason) when there is none.
  platform::HttpEngine* Engine();
  const platform::HttpEngine* Engine() const;
  // The steps around the engine's Send, shared by Send and SendBytes.
  void SendWith(bool has_body, bool keep_existing_cookies,
                const std::function<void(platform::HttpEngine&)>& transmit);
  void SetRequestHeader(std::string_view name, std::string_view value);
  void MarkTrackedHeader(std::string_view lower_name);
  void WriteOption(std::int32_t index, const platform::HttpOptionValue& value);

  std::optional<platform::HttpEngine> engine_;
  std::string url_;
  bool is_post_ = false;
  bool async_ = false;
  bool auto_headers_ = false;
  bool user_agent_set_ = false;
  bool content_type_set_ = false;
  bool accept_language_set_ = false;
  std::int32_t cookie_mode_ = 0;
  std::string cookie_text_;
  bool proxy_credentials_pending_ = false;
  std::string proxy_user_;
  std::string proxy_password_;
  bool follow_redirects_ = false;
  std::int32_t redirect_count_ = 0;
};

}  // namespace shengxia::http
