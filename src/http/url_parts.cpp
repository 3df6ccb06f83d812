/*
 * Splits a URL by plain string search. The detected scheme fixes where the host starts, and the
 * first '/' after the host start begins the path. A colon found shortly before that slash marks an
 * explicit port. LeadingDecimal turns the port text into a number, and missing or tiny ports fall
 * back to the scheme's default.
 */
#include "http/url_parts.h"

#include <algorithm>

#include "platform/text/http_scheme.h"

namespace shengxia::http {
namespace {

std::int32_t LeadingDecimal(std::string_view text) {
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    // Clamping at each step keeps the value within int32 however many digits follow. For example,
    // "8080x" reads as 8080, while an empty or non-digit text reads as 0.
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
  const platform::HttpScheme scheme =
      url.size() < 8 ? platform::HttpScheme::kNone : platform::HttpSchemeOf(url);
  const std::size_t host_start = platform::HttpSchemePrefix(scheme).size();
  // A URL without a scheme of its own is read as http.
  const bool is_https = scheme == platform::HttpScheme::kHttps;
  parts.scheme =
      platform::HttpSchemePrefix(is_https ? platform::HttpScheme::kHttps : platform::HttpScheme::kHttp);

  std::string work(url);
  std::size_t slash = work.find('/', host_start);
  if (slash == std::string::npos) {
    // A URL with no slash after its host gets one appended, so the path is "/" and `slash` marks
    // the host's end.
    work += '/';
    slash = work.size() - 1;
  }
  parts.path = work.substr(slash);

  const std::size_t search_from = std::max(slash >= 7 ? slash - 7 : 0, host_start);
  const std::size_t colon = work.find(':', search_from);
  std::size_t host_end = slash;
  // A colon found after the slash belongs to the path, so the scheme's default port applies.
  if (colon == std::string::npos || colon > slash) {
    parts.port = is_https ? 443 : 80;
  } else {
    parts.port = LeadingDecimal(std::string_view(work).substr(colon + 1, slash - colon - 1));
    // A port of 0 through 10, including 0 from an empty or non-numeric text, becomes 80.
    if (parts.port < 11) parts.port = 80;
    host_end = colon;
  }
  parts.host = work.substr(host_start, host_end - host_start);
  return parts;
}

}  // namespace shengxia::http
