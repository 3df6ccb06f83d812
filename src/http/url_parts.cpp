#include "http/url_parts.h"

#include <algorithm>

#include "http/text_search.h"

namespace shengxia::http {
namespace {

std::int32_t LeadingDecimal(std::string_view text) {
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    value = std::min<std::int64_t>(value * 10 + (c - '0'), INT32_MAX);
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::optional<UrlParts> SplitUrl(std::string_view url) {
  if (url.empty()) {
    return std::nullopt;
  }
  UrlParts parts;
  std::size_t host_start = 0;
  if (url.size() < 8) {
    parts.scheme = "http://";
  } else if (StartsWithIgnoringCase(url, "https://")) {
    parts.scheme = "https://";
    host_start = 8;
  } else if (StartsWithIgnoringCase(url, "http://")) {
    parts.scheme = "http://";
    host_start = 7;
  } else {
    parts.scheme = "http://";
  }

  std::string work(url);
  std::size_t slash = work.find('/', host_start);
  if (slash == std::string::npos) {
    work += '/';
    slash = work.size() - 1;
  }
  parts.path = work.substr(slash);

  const std::size_t search_from = std::max(slash >= 7 ? slash - 7 : 0, host_start);
  const std::size_t colon = work.find(':', search_from);
  std::size_t host_end = slash;
  if (colon == std::string::npos || colon > slash) {
    parts.port = parts.scheme == "https://" ? 443 : 80;
  } else {
    parts.port = LeadingDecimal(std::string_view(work).substr(colon + 1, slash - colon - 1));
    if (parts.port < 11) parts.port = 80;
    host_end = colon;
  }
  parts.host = work.substr(host_start, host_end - host_start);
  return parts;
}

}  // namespace shengxia::http
