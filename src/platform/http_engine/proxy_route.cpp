#include "platform/http_engine/proxy_route.h"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>

#include "platform/http_engine/curl_handles.h"
#include "platform/text/ascii_text.h"

namespace shengxia::platform::http_engine_internal {
namespace {

// The variable's value when it is set and not empty, as curl_getenv reads it.
std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  return std::string(value);
}

std::optional<std::string> FirstVariable(const char* first, const char* second) {
  if (std::optional<std::string> value = Variable(first)) {
    return value;
  }
  return second == nullptr ? std::nullopt : Variable(second);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// An IP address's bytes (4 or 16 of them), or nullopt when `text` is none.
struct IpAddress {
  std::array<std::uint8_t, 16> bytes{};
  unsigned bits = 0;  // 32 or 128
};

std::optional<IpAddress> ParseIp(const std::string& text) {
  IpAddress address;
  if (::inet_pton(AF_INET, text.c_str(), address.bytes.data()) == 1) {
    address.bits = 32;
    return address;
  }
  if (::inet_pton(AF_INET6, text.c_str(), address.bytes.data()) == 1) {
    address.bits = 128;
    return address;
  }
  return std::nullopt;
}

// libcurl's CIDR match: the first `bits` bits equal; 0 bits (none given)
// means the whole address.
bool InNetwork(const IpAddress& host, std::string_view entry) {
  unsigned bits = 0;
  if (const std::size_t slash = entry.find('/'); slash != std::string_view::npos) {
    const std::string_view count = entry.substr(slash + 1);
    std::from_chars(count.data(), count.data() + count.size(), bits);  // atoi: junk reads as 0
    entry = entry.substr(0, slash);
  }
  const std::optional<IpAddress> network = ParseIp(std::string(entry));
  if (!network || network->bits != host.bits || bits > host.bits) {
    return false;
  }
  if (bits == 0) {
    bits = host.bits;
  }
  for (unsigned bit = 0; bit < bits; ++bit) {
    const unsigned mask = 0x80u >> (bit % 8);
    if ((host.bytes[bit / 8] & mask) != (network->bytes[bit / 8] & mask)) {
      return false;
    }
  }
  return true;
}

// A name matches itself and the names ending in "." followed by it.
bool NameMatches(std::string_view host, std::string_view entry) {
  if (!entry.empty() && entry.back() == '.') {
    entry.remove_suffix(1);
  }
  if (!entry.empty() && entry.front() == '.') {
    entry.remove_prefix(1);
  }
  if (entry.empty() || entry.size() > host.size()) {
    return false;
  }
  if (entry.size() == host.size()) {
    return EqualsIgnoringCase(entry, host);
  }
  return host[host.size() - entry.size() - 1] == '.' &&
         EqualsIgnoringCase(host.substr(host.size() - entry.size()), entry);
}

}  // namespace

ProxyRoute ProxyRouteOf(const RequestSettings& settings) {
  ProxyRoute route;
  route.choice = settings.proxy;
  if (settings.proxy == ProxyChoice::kNamed) {
    route.server = settings.proxy_server;
    route.no_proxy = NoProxyList(settings.proxy_bypass);
  }
  return route;
}

std::optional<std::string> EnvironmentProxyForScheme(bool https) {
  // HTTP_PROXY is never read: a CGI program finds a request's "Proxy:"
  // header there.
  std::optional<std::string> proxy =
      https ? FirstVariable("https_proxy", "HTTPS_PROXY") : Variable("http_proxy");
  if (!proxy) {
    proxy = FirstVariable("all_proxy", "ALL_PROXY");
  }
  return proxy;
}

std::optional<std::string> ProxyForUrl(const ProxyRoute& route, std::string_view url) {
  const std::string host = HostOfUrl(std::string(url).c_str());
  switch (route.choice) {
    case ProxyChoice::kDirect:
      return std::nullopt;
    case ProxyChoice::kNamed:
      if (route.server.empty() || NoProxyCovers(host, route.no_proxy)) {
        return std::nullopt;
      }
      return route.server;
    case ProxyChoice::kEnvironment:
      break;
  }
  if (const std::optional<std::string> no_proxy = FirstVariable("no_proxy", "NO_PROXY");
      no_proxy && NoProxyCovers(host, *no_proxy)) {
    return std::nullopt;
  }
  return EnvironmentProxyForScheme(IsHttpsUrl(url));
}

bool NoProxyCovers(std::string_view host, std::string_view list) {
  if (list.empty() || host.empty()) {
    return false;
  }
  if (list == "*") {
    return true;
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::optional<IpAddress> address = ParseIp(std::string(host));
  if (!address && host.back() == '.') {
    host.remove_suffix(1);
  }
  while (!list.empty()) {
    std::size_t end = 0;
    while (end < list.size() && list[end] != ',' && !IsBlank(list[end])) {
      ++end;
    }
    const std::string_view entry = list.substr(0, end);
    list.remove_prefix(end);
    while (!list.empty() && (list.front() == ',' || IsBlank(list.front()))) {
      list.remove_prefix(1);
    }
    if (entry.empty()) {
      continue;
    }
    if (address ? InNetwork(*address, entry) : NameMatches(host, entry)) {
      return true;
    }
  }
  return false;
}

ProxyAddress ProxyAddressOf(std::string_view proxy) {
  const bool has_scheme = proxy.find("://") != std::string_view::npos;
  const std::string url = has_scheme ? std::string(proxy) : "http://" + std::string(proxy);
  const bool https = StartsWithIgnoringCase(url, "https://");
  const CurlUrl parsed(curl_url());
  if (!parsed ||
      curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
          CURLUE_OK) {
    return {std::string(proxy), {}};
  }
  ProxyAddress address;
  char* text = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &text, 0) == CURLUE_OK && text != nullptr) {
    address.host = text;
    curl_free(text);
  }
  text = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_PORT, &text, 0) == CURLUE_OK && text != nullptr) {
    address.port = text;
    curl_free(text);
  } else {
    address.port = https ? "443" : "1080";
  }
  return address;
}

}  // namespace shengxia::platform::http_engine_internal
