// HttpRequest: following redirects and resolving their locations.

#include "http/http_request.h"
#include "http/space_trim.h"
#include "http/url_parts.h"
#include "platform/text/ascii_text.h"
#include "platform/text/http_scheme.h"

namespace shengxia::http {
namespace {

constexpr std::int32_t kMaxRedirects = 20;

}  // namespace

void HttpRequest::SetFollowRedirects(std::optional<bool> on) {
  follow_redirects_ = on.value_or(true);
  WriteOption(platform::http_option::kEnableRedirects, follow_redirects_);
}

void HttpRequest::FollowRedirect(std::optional<bool> keep_existing_cookies) {
  const std::string location = RedirectUrl(true);
  if (location.empty()) {
    redirect_count_ = 0;
    return;
  }
  if (++redirect_count_ > kMaxRedirects) {
    redirect_count_ = 0;
    return;
  }
  // An encrypted chain never continues in clear text, where the request
  // and its cookies could be read on the way: the redirect response stays
  // the final one.
  if (platform::HttpSchemeOf(url_) == platform::HttpScheme::kHttps &&
      platform::HttpSchemeOf(location) != platform::HttpScheme::kHttps) {
    redirect_count_ = 0;
    return;
  }
  Open(std::nullopt, location);
  Send(std::nullopt, keep_existing_cookies.value_or(false));
}

std::string HttpRequest::RedirectUrl(bool resolve) const {
  constexpr std::string_view kKey = "Location:";
  const std::string headers = AllResponseHeaders();
  if (headers.empty()) return {};
  const std::size_t at = platform::FindIgnoringCase(headers, kKey);
  if (at == std::string::npos) return {};
  const std::size_t end = headers.find("\r\n", at + kKey.size());
  if (end == std::string::npos) return {};
  std::string location(
      TrimSpaces(std::string_view(headers).substr(at + kKey.size(), end - at - kKey.size())));
  if (location.empty() || !resolve) return location;

  if (location.starts_with('/')) {
    // Absolute path: scheme, host and port of the current URL (the port is
    // always written).
    const std::optional<UrlParts> parts = SplitUrl(url_);
    if (!parts) return location;
    return parts->scheme + parts->host + ":" + std::to_string(parts->port) + location;
  }
  if (platform::HasHttpScheme(location)) {
    return location;
  }
  // Relative: against the current URL's folder. A URL with no "/" after its
  // scheme (http://host) is the host's root folder.
  const std::size_t scheme_end = url_.find("://");
  const std::size_t path_slash =
      url_.find('/', scheme_end == std::string::npos ? 0 : scheme_end + 3);
  if (path_slash == std::string::npos) {
    return url_ + "/" + location;
  }
  return url_.substr(0, url_.rfind('/') + 1) + location;
}

}  // namespace shengxia::http
