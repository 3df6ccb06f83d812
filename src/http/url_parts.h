#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shengxia::http {

struct UrlParts {
  std::string scheme;  // "https://" or "http://"
  std::string host;
  std::int32_t port;   // explicit, or 443 / 80; an explicit port below 11 reads as 80
  std::string path;    // always begins with "/"

  friend bool operator==(const UrlParts&, const UrlParts&) = default;
};

// Splits a URL into scheme, host, port and path; nullopt for an empty URL.
// A URL without "http://" or "https://" is taken as http with the host at
// its start. The port's colon is looked for among the last seven characters
// before the path (so "[::1]:8080" keeps its brackets) but never inside the
// scheme.
std::optional<UrlParts> SplitUrl(std::string_view url);

}  // namespace shengxia::http
