#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <curl/curl.h>

#include "platform/http_engine/curl_handles.h"
#include "platform/http_engine/progress_watch.h"

// What a request object has been told (options, time-outs, proxy,
// credentials) and what the opened request is, and how both map onto the
// options of a libcurl easy handle. Not thread-safe: one request object's
// settings belong to the thread driving it.
namespace shengxia::platform::http_engine_internal {

struct Credentials {
  std::string user;
  std::string password;
};

// Which proxy a request goes through.
enum class ProxyChoice {
  kDirect,       // none, whatever the environment says
  kNamed,        // proxy_server, except for the hosts on proxy_bypass
  kEnvironment,  // as libcurl reads the environment (see HttpEngine::SetProxyFromEnvironment)
};

struct RequestSettings {
  std::optional<std::string> user_agent;  // none: libcurl sends no User-Agent
  std::int32_t ssl_ignore_flags = 0;
  bool follow_redirects = true;
  std::int32_t max_redirects = 10;
  // Milliseconds, 0 = no limit.
  std::int32_t resolve_timeout = 0;
  std::int32_t connect_timeout = 60000;
  std::int32_t send_timeout = 30000;
  std::int32_t receive_timeout = 30000;
  std::int32_t total_timeout = 0;        // the whole request; 0 = no limit
  std::uint64_t max_response_bytes = 0;  // of the body; 0 = no limit
  ProxyChoice proxy = ProxyChoice::kDirect;
  std::string proxy_server;  // kNamed: "host:port" or a proxy URL
  std::string proxy_bypass;  // kNamed, as given: hosts separated by ";" or ","
  std::optional<Credentials> server_credentials;
  std::optional<Credentials> proxy_credentials;
  std::string client_certificate;  // PEM path; empty for none
  std::int32_t auto_logon_policy = 0;
};

// One opened request.
struct RequestLine {
  std::string method;
  std::string url;
  std::vector<std::string> headers;  // "Name: value", in the order set
};

// Whether `url` starts with "https://", letter case ignored.
bool IsHttpsUrl(std::string_view url);

// Whether `headers` (lines as RequestLine keeps them) set `name`, letter
// case ignored.
bool HasHeaderLine(const std::vector<std::string>& headers, std::string_view name);

// libcurl has one time-out for resolving and connecting together. It gets
// the sum of both budgets; with resolving unlimited the connect budget
// covers both. 0 when connecting is unlimited, which leaves libcurl's own
// generous default in place.
std::chrono::milliseconds ConnectTimeout(const RequestSettings& settings);
IdleLimits IdleLimitsOf(const RequestSettings& settings);

// The bypass list in libcurl's form: comma-separated host names, a leading
// "*." written as "." (which libcurl matches against the domain's hosts).
// "<local>" has no libcurl equivalent and is left out.
std::string NoProxyList(std::string_view bypass);

// Sets every option the request and the settings decide on `easy`, so that
// nothing of an earlier request on the same handle is left over. `body` is
// nullopt for a request without one; it and `header_list` (filled here)
// must outlive the transfer. Returns an empty string on success, otherwise
// the reason.
std::string ConfigureEasy(CURL* easy, const RequestLine& request, const RequestSettings& settings,
                          const std::optional<std::string>& body, CurlSlist& header_list);

}  // namespace shengxia::platform::http_engine_internal
