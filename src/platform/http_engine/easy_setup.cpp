#include "platform/http_engine/easy_setup.h"

#include <algorithm>
#include <cstdlib>

#include "platform/http_engine/http_engine.h"
#include "platform/http_engine/http_text.h"
#include "platform/text/ascii_text.h"

namespace shengxia::platform::http_engine_internal {
namespace {

// Collects the first failing setopt so that configuring reads as a list.
class Options {
 public:
  explicit Options(CURL* easy) : easy_(easy) {}

  template <typename Value>
  void Set(CURLoption option, Value value) {
    const CURLcode result = curl_easy_setopt(easy_, option, value);
    if (result != CURLE_OK && error_.empty()) {
      error_ = std::string("libcurl refused a request option: ") + curl_easy_strerror(result);
    }
  }
  void Fail(std::string reason) {
    if (error_.empty()) {
      error_ = std::move(reason);
    }
  }
  std::string TakeError() { return std::move(error_); }

 private:
  CURL* easy_;
  std::string error_;
};

const char* TextOrNull(const std::optional<std::string>& text) {
  return text ? text->c_str() : nullptr;
}

void ConfigureMethod(Options& options, const RequestLine& request,
                     const std::optional<std::string>& body) {
  const bool is_get = EqualsIgnoringCase(request.method, "GET");
  const bool is_head = EqualsIgnoringCase(request.method, "HEAD");
  const bool is_post = EqualsIgnoringCase(request.method, "POST");

  options.Set(CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
  options.Set(CURLOPT_NOBODY, 0L);
  if (is_head) {
    options.Set(CURLOPT_NOBODY, 1L);
    return;
  }
  if (is_post || (body && !(is_get && body->empty()))) {
    // A POST always carries a body, an empty one when none was given, so
    // that the server sees "Content-Length: 0".
    static const std::string kEmpty;
    const std::string& bytes = body ? *body : kEmpty;
    options.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
    options.Set(CURLOPT_POSTFIELDS, bytes.c_str());
    if (!is_post) {
      options.Set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    return;
  }
  options.Set(CURLOPT_HTTPGET, 1L);
  if (!is_get) {
    options.Set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
}

void ConfigureHeaders(Options& options, const RequestLine& request,
                      const std::optional<std::string>& body, CurlSlist& list) {
  list.reset();
  bool appended = true;
  for (const std::string& line : request.headers) {
    appended = appended && AppendToSlist(list, line.c_str());
  }
  // libcurl would otherwise add headers of its own to requests with a
  // body: a form Content-Type the caller never chose, and "Expect:
  // 100-continue", which costs a round trip (or a second) per request.
  if (body && !HasHeaderLine(request.headers, "Content-Type")) {
    appended = appended && AppendToSlist(list, "Content-Type:");
  }
  if (!HasHeaderLine(request.headers, "Expect")) {
    appended = appended && AppendToSlist(list, "Expect:");
  }
  if (!appended) {
    options.Fail("out of memory while preparing the request headers");
  }
  options.Set(CURLOPT_HTTPHEADER, list.get());
}

// libcurl's built-in authority file and folder (the system's), found once.
struct DefaultAuthorities {
  std::string file;
  std::string folder;
};

const DefaultAuthorities& BuiltInAuthorities() {
  static const DefaultAuthorities defaults = [] {
    DefaultAuthorities found;
    const CurlEasy probe(curl_easy_init());
    char* text = nullptr;
    if (probe && curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &text) == CURLE_OK && text) {
      found.file = text;
    }
    text = nullptr;
    if (probe && curl_easy_getinfo(probe.get(), CURLINFO_CAPATH, &text) == CURLE_OK && text) {
      found.folder = text;
    }
    return found;
  }();
  return defaults;
}

// The environment's choice when set and not empty, else the built-in one;
// nullptr when there is neither.
const char* AuthorityLocation(const char* variable, const std::string& built_in) {
  const char* chosen = std::getenv(variable);
  if (chosen != nullptr && *chosen != '\0') {
    return chosen;
  }
  return built_in.empty() ? nullptr : built_in.c_str();
}

void ConfigureTls(Options& options, const RequestSettings& settings) {
  constexpr std::int32_t kPeerFlags =
      ssl_ignore::kUnknownAuthority | ssl_ignore::kWrongUsage | ssl_ignore::kInvalidDate;
  const bool verify_peer = (settings.ssl_ignore_flags & kPeerFlags) == 0;
  const bool verify_host = (settings.ssl_ignore_flags & ssl_ignore::kInvalidCommonName) == 0;
  options.Set(CURLOPT_SSL_VERIFYPEER, verify_peer ? 1L : 0L);
  options.Set(CURLOPT_SSL_VERIFYHOST, verify_host ? 2L : 0L);
  // Set for every request, so that a handle reused after the environment
  // changed does not keep an earlier choice.
  const DefaultAuthorities& built_in = BuiltInAuthorities();
  options.Set(CURLOPT_CAINFO, AuthorityLocation("SSL_CERT_FILE", built_in.file));
  options.Set(CURLOPT_CAPATH, AuthorityLocation("SSL_CERT_DIR", built_in.folder));
  const char* certificate =
      settings.client_certificate.empty() ? nullptr : settings.client_certificate.c_str();
  options.Set(CURLOPT_SSLCERT, certificate);
  options.Set(CURLOPT_SSLKEY, certificate);
  options.Set(CURLOPT_SSLCERTTYPE, "PEM");
}

void ConfigureProxy(Options& options, const RequestSettings& settings) {
  // All three choices set both options, so that a handle reused for
  // another choice keeps nothing of the earlier one.
  switch (settings.proxy) {
    case ProxyChoice::kDirect:
      // An empty proxy also keeps libcurl from taking one from http_proxy
      // and the like: direct means direct.
      options.Set(CURLOPT_PROXY, "");
      options.Set(CURLOPT_NOPROXY, static_cast<const char*>(nullptr));
      break;
    case ProxyChoice::kNamed: {
      options.Set(CURLOPT_PROXY, settings.proxy_server.c_str());
      // Set even when empty: the bypass list given replaces no_proxy.
      const std::string no_proxy = NoProxyList(settings.proxy_bypass);
      options.Set(CURLOPT_NOPROXY, no_proxy.c_str());  // libcurl keeps a copy
      break;
    }
    case ProxyChoice::kEnvironment:
      // Neither set: libcurl reads https_proxy, http_proxy, all_proxy and
      // no_proxy (and their upper-case forms but HTTP_PROXY) for each
      // connection it makes.
      options.Set(CURLOPT_PROXY, static_cast<const char*>(nullptr));
      options.Set(CURLOPT_NOPROXY, static_cast<const char*>(nullptr));
      break;
  }
  const std::optional<Credentials>& proxy = settings.proxy_credentials;
  options.Set(CURLOPT_PROXYUSERNAME, proxy ? proxy->user.c_str() : nullptr);
  options.Set(CURLOPT_PROXYPASSWORD, proxy ? proxy->password.c_str() : nullptr);
  options.Set(CURLOPT_PROXYAUTH, proxy ? CURLAUTH_ANY : CURLAUTH_BASIC);
}

void ConfigureServerCredentials(Options& options, const RequestSettings& settings) {
  const std::optional<Credentials>& server = settings.server_credentials;
  options.Set(CURLOPT_USERNAME, server ? server->user.c_str() : nullptr);
  options.Set(CURLOPT_PASSWORD, server ? server->password.c_str() : nullptr);
  options.Set(CURLOPT_HTTPAUTH, server ? CURLAUTH_ANY : CURLAUTH_BASIC);
}

}  // namespace

bool IsHttpsUrl(std::string_view url) {
  return url.size() >= 8 && EqualsIgnoringCase(url.substr(0, 8), "https://");
}

bool HasHeaderLine(const std::vector<std::string>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const std::string& line) {
    return EqualsIgnoringCase(HeaderLineName(line), name);
  });
}

std::chrono::milliseconds ConnectTimeout(const RequestSettings& settings) {
  if (settings.connect_timeout <= 0) {
    return std::chrono::milliseconds::zero();
  }
  return std::chrono::milliseconds(std::int64_t{std::max(0, settings.resolve_timeout)} +
                                   settings.connect_timeout);
}

IdleLimits IdleLimitsOf(const RequestSettings& settings) {
  return {std::chrono::milliseconds(std::max(0, settings.send_timeout)),
          std::chrono::milliseconds(std::max(0, settings.receive_timeout))};
}

std::string NoProxyList(std::string_view bypass) {
  std::string list;
  while (!bypass.empty()) {
    const std::size_t end = bypass.find_first_of(";, \t");
    std::string_view entry = bypass.substr(0, end);
    bypass = end == std::string_view::npos ? std::string_view{} : bypass.substr(end + 1);
    if (entry.empty() || entry == "<local>") {
      continue;
    }
    if (entry.starts_with("*.")) {
      entry.remove_prefix(1);
    }
    if (!list.empty()) {
      list += ',';
    }
    list += entry;
  }
  return list;
}

std::string ConfigureEasy(CURL* easy, const RequestLine& request, const RequestSettings& settings,
                          const std::optional<std::string>& body, CurlSlist& header_list) {
  Options options(easy);
  options.Set(CURLOPT_URL, request.url.c_str());
  ConfigureMethod(options, request, body);
  ConfigureHeaders(options, request, body, header_list);
  options.Set(CURLOPT_USERAGENT, TextOrNull(settings.user_agent));
  options.Set(CURLOPT_FOLLOWLOCATION, settings.follow_redirects ? 1L : 0L);
  // A request that started out encrypted stays encrypted: a redirect to
  // plain http would send the query (credentials included) and the cookies
  // in clear text.
  options.Set(CURLOPT_REDIR_PROTOCOLS_STR, IsHttpsUrl(request.url) ? "https" : "http,https");
  options.Set(CURLOPT_MAXREDIRS, static_cast<long>(settings.max_redirects));
  options.Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnectTimeout(settings).count()));
  ConfigureTls(options, settings);
  ConfigureProxy(options, settings);
  ConfigureServerCredentials(options, settings);
  return options.TakeError();
}

}  // namespace shengxia::platform::http_engine_internal
