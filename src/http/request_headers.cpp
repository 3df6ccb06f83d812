// HttpRequest: request headers, time-outs, proxy, credentials and options.

#include "http/http_request.h"
#include "platform/text/ascii_text.h"
#include "platform/text/cp936_codec.h"

namespace shengxia::http {
namespace {

// ApplyDefaultHeaders writes these defaults, and so does each setter when it is given no value.
constexpr std::string_view kDefaultUserAgent = "Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.2)";
constexpr std::string_view kDefaultAcceptLanguage = "zh-cn";
constexpr std::string_view kDefaultContentType = "application/x-www-form-urlencoded";

std::string ToUtf8(std::string_view text) { return platform::Cp936ToUtf8(text); }

}  // namespace

// Every header write goes through here and is converted to UTF-8. Without an engine it is dropped.
void HttpRequest::SetRequestHeader(std::string_view name, std::string_view value) {
  if (auto* engine = Engine()) {
    engine->SetRequestHeader(ToUtf8(name), ToUtf8(value));
  }
}

void HttpRequest::WriteOption(std::int32_t index, const platform::HttpOptionValue& value) {
  if (auto* engine = Engine()) {
    engine->SetOption(index, value);
  }
}

// Expects an already lowercased name. The flags change only while auto headers are on, matching
// Open, which clears them only then.
void HttpRequest::MarkTrackedHeader(std::string_view lower_name) {
  if (!auto_headers_) return;
  if (lower_name == "user-agent") user_agent_set_ = true;
  if (lower_name == "accept-language") accept_language_set_ = true;
  if (lower_name == "content-type") content_type_set_ = true;
}

// Fills in the headers the caller has not set since Open. Content-Type is added only for a POST or
// for a send with a body.
void HttpRequest::ApplyDefaultHeaders(bool has_body) {
  if (!user_agent_set_) SetRequestHeader("User-Agent", kDefaultUserAgent);
  if (!accept_language_set_) SetRequestHeader("Accept-Language", kDefaultAcceptLanguage);
  if (!content_type_set_ && (is_post_ || has_body)) {
    SetRequestHeader("Content-Type", kDefaultContentType);
  }
}

void HttpRequest::SetHeader(std::string_view name, std::string_view value) {
  if (name.empty()) return;
  const std::string lower = platform::ToLowerAscii(name);
  // In cookie modes 1 and 2, a Cookie header in any letter case, such as "COOKIE", goes into the
  // store instead of the request.
  if ((cookie_mode_ == 1 || cookie_mode_ == 2) && lower == "cookie") {
    SetCookieHeader(value);
    return;
  }
  MarkTrackedHeader(lower);
  SetRequestHeader(name, value);
}

// Writes "-" as the value and counts the header as set, so ApplyDefaultHeaders does not fill it
// in.
void HttpRequest::BlankHeader(std::string_view name) {
  if (name.empty()) return;
  MarkTrackedHeader(platform::ToLowerAscii(name));
  SetRequestHeader(name, "-");
}

void HttpRequest::SetUserAgent(std::optional<std::string_view> value) {
  // Marks the header as set whether or not a value is given, so the default is not written again
  // at send.
  if (auto_headers_) user_agent_set_ = true;
  SetRequestHeader("User-Agent", value.value_or(kDefaultUserAgent));
}

void HttpRequest::SetReferer(std::optional<std::string_view> value) {
  // A missing referer uses the URL that Open normalised.
  SetRequestHeader("Referer", value.value_or(url_));
}

void HttpRequest::SetAccept(std::optional<std::string_view> value) {
  SetRequestHeader("Accept", value.value_or("*/*"));
}

void HttpRequest::SetAcceptLanguage(std::optional<std::string_view> value) {
  if (auto_headers_) accept_language_set_ = true;
  SetRequestHeader("Accept-Language", value.value_or(kDefaultAcceptLanguage));
}

void HttpRequest::SetContentType(std::optional<std::string_view> value) {
  if (auto_headers_) content_type_set_ = true;
  SetRequestHeader("Content-Type", value.value_or(kDefaultContentType));
}

void HttpRequest::MarkAsXmlHttpRequest() { SetRequestHeader("x-requested-with", "XMLHttpRequest"); }

void HttpRequest::SetForwardedFor(std::string_view address) {
  // Writes the same address under each of these four header names.
  for (const std::string_view name : {"X-Forwarded-For", "CLIENT_IP", "VIA", "REMOTE_ADDR"}) {
    SetRequestHeader(name, address);
  }
}

void HttpRequest::SetTimeouts(std::optional<std::int32_t> resolve, std::optional<std::int32_t> connect,
                              std::optional<std::int32_t> send,
                              std::optional<std::int32_t> receive) {
  if (auto* engine = Engine()) {
    // Missing limits default to 10000, 15000, 120000 and 300000, in the order resolve, connect,
    // send, receive.
    engine->SetTimeouts(resolve.value_or(10000), connect.value_or(15000), send.value_or(120000),
                        receive.value_or(300000));
  }
}

void HttpRequest::SetTotalTimeout(std::int32_t milliseconds) {
  if (auto* engine = Engine()) engine->SetTotalTimeout(milliseconds);
}

void HttpRequest::SetMaxResponseSize(std::uint64_t bytes) {
  if (auto* engine = Engine()) engine->SetMaxResponseSize(bytes);
}

void HttpRequest::SetProxy(std::string_view server, std::string_view user,
                           std::string_view password) {
  if (auto* engine = Engine()) {
    // An empty server passes setting 1 without a server; a given server passes setting 2 with it.
    server.empty() ? engine->SetProxy(1, "", "") : engine->SetProxy(2, ToUtf8(server), "");
  }
  // Credentials are kept for BeforeSend instead of being applied now. If both are empty, earlier
  // pending credentials stay in place.
  if (!user.empty() || !password.empty()) {
    proxy_credentials_pending_ = true;
    proxy_user_ = user;
    proxy_password_ = password;
  }
}

void HttpRequest::SetCredentials(std::string_view user, std::string_view password,
                                 std::optional<std::int32_t> flags) {
  if (auto* engine = Engine()) {
    // A missing flags value is passed as 0; BeforeSend passes 1 for proxy credentials.
    engine->SetCredentials(ToUtf8(user), ToUtf8(password), flags.value_or(0));
  }
}

void HttpRequest::SetClientCertificate(std::string_view name) {
  if (auto* engine = Engine()) engine->SetClientCertificate(ToUtf8(name));
}

void HttpRequest::SetAutoLogonPolicy(std::optional<std::int32_t> policy) {
  if (auto* engine = Engine()) engine->SetAutoLogonPolicy(policy.value_or(0));
}

void HttpRequest::SetIgnoreCertificateErrors(std::optional<bool> on) {
  // Turning this off writes 0, which replaces the bits Reset wrote.
  WriteOption(platform::http_option::kSslErrorIgnoreFlags,
              on.value_or(true) ? platform::ssl_ignore::kAll : 0);
}

platform::HttpOptionValue HttpRequest::Option(std::int32_t index, const OptionValues& values) {
  // Only the first given field is written, in the order integer, text, bytes, variant. With none
  // given, this is only a read.
  if (values.integer) {
    WriteOption(index, *values.integer);
  } else if (values.text) {
    WriteOption(index, ToUtf8(*values.text));
  } else if (values.bytes) {
    WriteOption(index, *values.bytes);
  } else if (values.variant) {
    WriteOption(index, *values.variant);
  }
  auto* engine = Engine();
  platform::HttpOptionValue value = engine ? engine->GetOption(index) : platform::HttpOptionValue();
  // String results come back as UTF-8 and are returned in code page 936, matching the form in
  // which text is written.
  if (auto* text = std::get_if<std::string>(&value)) {
    *text = platform::Utf8ToCp936(*text);
  }
  return value;
}

}  // namespace shengxia::http
