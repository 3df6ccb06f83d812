#include "platform/http_engine/request.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/http_engine/http_text.h"
#include "platform/http_engine/last_error.h"
#include "platform/text/ascii_text.h"

// The request object's settings: options, time-outs, proxy, credentials,
// client certificate and request headers. They are only recorded here and
// reach libcurl when the next request is sent.
namespace shengxia::platform {

using http_engine_internal::ClearLastError;
using http_engine_internal::Fail;
using http_engine_internal::HeaderLineName;
using http_engine_internal::HoldsLineBreakOrNul;
using http_engine_internal::IsTokenCharacter;
using http_engine_internal::SetLastError;

namespace {

bool Succeed() {
  ClearLastError();
  return true;
}

std::optional<std::int32_t> AsInteger(const HttpOptionValue& value) {
  if (const auto* integer = std::get_if<std::int32_t>(&value)) {
    return *integer;
  }
  return std::nullopt;
}

std::optional<bool> AsBoolean(const HttpOptionValue& value) {
  if (const auto* boolean = std::get_if<bool>(&value)) {
    return *boolean;
  }
  if (const auto* integer = std::get_if<std::int32_t>(&value)) {
    return *integer != 0;
  }
  return std::nullopt;
}

}  // namespace

bool HttpEngine::Request::SetRequestHeader(std::string_view name, std::string_view value) {
  if (!Usable()) {
    return false;
  }
  if (!OpenedAndIdle()) {
    return false;
  }
  if (name.empty()) {
    return Fail("the request header name is empty");
  }
  if (HoldsLineBreakOrNul(name) || HoldsLineBreakOrNul(value)) {
    return Fail("the request header \"" + std::string(name.substr(0, name.find_first_of("\r\n"))) +
                "\" holds a line break, which would split the request");
  }
  if (!std::all_of(name.begin(), name.end(), IsTokenCharacter)) {
    return Fail("the request header name \"" + std::string(name) + "\" is not a valid HTTP token");
  }
  std::string line(name);
  line += value.empty() ? ";" : ": ";
  line += value;
  // A header set again replaces its earlier value.
  auto& headers = line_.headers;
  const auto same = std::find_if(headers.begin(), headers.end(), [&](const std::string& existing) {
    return EqualsIgnoringCase(HeaderLineName(existing), name);
  });
  if (same != headers.end()) {
    *same = std::move(line);
  } else {
    headers.push_back(std::move(line));
  }
  return Succeed();
}

HttpOptionValue HttpEngine::Request::GetOption(std::int32_t index) const {
  if (!Usable()) {
    return {};
  }
  ClearLastError();
  switch (index) {
    case http_option::kUserAgent:
      return settings_.user_agent.value_or(std::string());
    case http_option::kUrl:
      return line_.url;
    case http_option::kSslErrorIgnoreFlags:
      return settings_.ssl_ignore_flags;
    case http_option::kEnableRedirects:
      return settings_.follow_redirects;
    case http_option::kMaxAutomaticRedirects:
      return settings_.max_redirects;
    default:
      SetLastError("option " + std::to_string(index) + " is not supported");
      return {};
  }
}

bool HttpEngine::Request::SetOption(std::int32_t index, const HttpOptionValue& value) {
  if (!Usable()) {
    return false;
  }
  const std::string option = "option " + std::to_string(index);
  switch (index) {
    case http_option::kUserAgent: {
      const auto* text = std::get_if<std::string>(&value);
      if (text == nullptr) {
        return Fail(option + " (user agent) takes a text");
      }
      if (HoldsLineBreakOrNul(*text)) {
        return Fail("the user agent holds a line break, which would split the request");
      }
      settings_.user_agent = text->empty() ? std::nullopt : std::optional<std::string>(*text);
      return Succeed();
    }
    case http_option::kUrl:
      return Fail(option + " (URL) is read-only");
    case http_option::kSslErrorIgnoreFlags: {
      const std::optional<std::int32_t> flags = AsInteger(value);
      if (!flags) {
        return Fail(option + " (certificate errors to ignore) takes an integer");
      }
      settings_.ssl_ignore_flags = *flags;
      return Succeed();
    }
    case http_option::kEnableRedirects: {
      const std::optional<bool> enabled = AsBoolean(value);
      if (!enabled) {
        return Fail(option + " (follow redirects) takes a boolean");
      }
      settings_.follow_redirects = *enabled;
      return Succeed();
    }
    case http_option::kMaxAutomaticRedirects: {
      const std::optional<std::int32_t> count = AsInteger(value);
      if (!count || *count < 0) {
        return Fail(option + " (maximum redirects) takes an integer of 0 or more");
      }
      settings_.max_redirects = *count;
      return Succeed();
    }
    default:
      return Fail(option + " is not supported");
  }
}

bool HttpEngine::Request::SetTimeouts(std::int32_t resolve, std::int32_t connect,
                                      std::int32_t send, std::int32_t receive) {
  if (!Usable()) {
    return false;
  }
  // -1 is accepted as another way of saying "no limit".
  const auto valid = [](std::int32_t milliseconds) { return milliseconds >= -1; };
  if (!valid(resolve) || !valid(connect) || !valid(send) || !valid(receive)) {
    return Fail("time-outs are milliseconds of 0 (no limit) or more");
  }
  const auto limit = [](std::int32_t milliseconds) { return std::max(0, milliseconds); };
  settings_.resolve_timeout = limit(resolve);
  settings_.connect_timeout = limit(connect);
  settings_.send_timeout = limit(send);
  settings_.receive_timeout = limit(receive);
  return Succeed();
}

bool HttpEngine::Request::SetTotalTimeout(std::int32_t milliseconds) {
  if (!Usable()) {
    return false;
  }
  if (milliseconds < 0) {
    return Fail("the total time-out is milliseconds of 0 (no limit) or more");
  }
  settings_.total_timeout = milliseconds;
  return Succeed();
}

bool HttpEngine::Request::SetMaxResponseSize(std::uint64_t bytes) {
  if (!Usable()) {
    return false;
  }
  settings_.max_response_bytes = bytes;
  return Succeed();
}

bool HttpEngine::Request::SetProxy(std::int32_t setting, std::string_view server,
                                   std::string_view bypass) {
  if (!Usable()) {
    return false;
  }
  switch (setting) {
    case 0:
    case 1:
      settings_.proxy = http_engine_internal::ProxyChoice::kDirect;
      settings_.proxy_server.clear();
      settings_.proxy_bypass.clear();
      return Succeed();
    case 2:
      if (server.empty()) {
        return Fail("no proxy server was given");
      }
      if (HoldsLineBreakOrNul(server) || HoldsLineBreakOrNul(bypass)) {
        return Fail("the proxy settings hold a line break");
      }
      settings_.proxy = http_engine_internal::ProxyChoice::kNamed;
      settings_.proxy_server = server;
      settings_.proxy_bypass = bypass;
      return Succeed();
    default:
      return Fail("proxy setting " + std::to_string(setting) + " is not supported");
  }
}

bool HttpEngine::Request::SetProxyFromEnvironment() {
  if (!Usable()) {
    return false;
  }
  settings_.proxy = http_engine_internal::ProxyChoice::kEnvironment;
  settings_.proxy_server.clear();
  settings_.proxy_bypass.clear();
  return Succeed();
}

bool HttpEngine::Request::SetCredentials(std::string_view user, std::string_view password,
                                         std::int32_t flags) {
  if (!Usable()) {
    return false;
  }
  if (flags != 0 && flags != 1) {
    return Fail("credentials flags " + std::to_string(flags) +
                " are not supported (0: server, 1: proxy)");
  }
  if (user.empty()) {
    return Fail("the user name is empty");
  }
  http_engine_internal::Credentials credentials{std::string(user), std::string(password)};
  (flags == 0 ? settings_.server_credentials : settings_.proxy_credentials) = std::move(credentials);
  return Succeed();
}

bool HttpEngine::Request::SetClientCertificate(std::string_view pem_path) {
  if (!Usable()) {
    return false;
  }
  if (pem_path.empty()) {
    settings_.client_certificate.clear();
    return Succeed();
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::path(pem_path), error)) {
    return Fail("the client certificate file \"" + std::string(pem_path) + "\" does not exist");
  }
  settings_.client_certificate = pem_path;
  return Succeed();
}

bool HttpEngine::Request::SetAutoLogonPolicy(std::int32_t policy) {
  if (!Usable()) {
    return false;
  }
  if (policy < 0 || policy > 2) {
    return Fail("automatic logon policy " + std::to_string(policy) + " is not supported");
  }
  settings_.auto_logon_policy = policy;
  return Succeed();
}

}  // namespace shengxia::platform
