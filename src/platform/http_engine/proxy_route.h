#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/http_engine/easy_setup.h"

// Which proxy libcurl takes for a URL, worked out by libcurl's rules, so
// that a failure can name the proxy it happened on rather than the server.
// libcurl does not say whether it used one (before 8.7), so this repeats
// its choice: the named proxy or the environment's variable for the URL's
// scheme, unless the no-proxy list covers the URL's host. Pure but for
// reading the environment; thread-safe as long as nobody changes that.
namespace shengxia::platform::http_engine_internal {

// What a request object was told about proxies.
struct ProxyRoute {
  ProxyChoice choice = ProxyChoice::kDirect;
  std::string server;    // kNamed: as CURLOPT_PROXY gets it
  std::string no_proxy;  // kNamed: as CURLOPT_NOPROXY gets it (NoProxyList)
};

ProxyRoute ProxyRouteOf(const RequestSettings& settings);

// The proxy, as its setting or environment variable gives it, that libcurl
// uses for `url` (an absolute http or https URL); nullopt when it goes
// direct.
std::optional<std::string> ProxyForUrl(const ProxyRoute& route, std::string_view url);

// The proxy the environment names for `url`, before the no-proxy list is
// consulted: https_proxy/HTTPS_PROXY for https, http_proxy (lower case
// only) for http, else all_proxy/ALL_PROXY. Empty variables count as unset.
std::optional<std::string> EnvironmentProxyForScheme(bool https);

// Whether libcurl's no-proxy `list` covers `host` (a URL's host, an IPv6
// address with or without brackets): "*" covers every host; otherwise
// entries separated by commas or blanks, a name covering itself and its
// subdomains (leading and trailing dots ignored, letter case too), an IP
// address covering itself or, with "/bits", its network.
bool NoProxyCovers(std::string_view host, std::string_view list);

// A proxy's host and port as libcurl reaches it: "proxy.example" and
// "3128" for "http://user:secret@proxy.example:3128"; without a port,
// libcurl's default (443 for an https:// proxy, else 1080). The host of
// an IPv6 address keeps its brackets.
struct ProxyAddress {
  std::string host;
  std::string port;
};
ProxyAddress ProxyAddressOf(std::string_view proxy);

}  // namespace shengxia::platform::http_engine_internal
