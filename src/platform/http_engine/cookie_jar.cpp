/*
 * Keeps one persistent libcurl cookie share for a request object and, when a transfer carries the
 * caller's own Cookie header, attaches a fresh empty share for that transfer alone. Attach runs
 * once; each transfer then runs BeginTransfer, OnHeaderLine for each header line, and EndTransfer.
 * EndTransfer copies the scratch share's cookies into the kept share, then expires kept cookies
 * whose names a Set-Cookie line mentioned but the scratch share no longer holds.
 */
#include "platform/http_engine/cookie_jar.h"

#include <algorithm>

#include "platform/http_engine/http_text.h"
#include "platform/text/ascii_text.h"

namespace shengxia::platform::http_engine_internal {
namespace {

// A share that refuses to share cookies is reset, so a null handle is the one failure sign callers
// check.
CurlShare NewCookieShare() {
  CurlShare share(curl_share_init());
  if (share && curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK) {
    share.reset();
  }
  return share;
}

// The cookies `easy` holds now, one line each in the Netscape format:
// domain, subdomains too (TRUE/FALSE), path, secure, expiry, name, value,
// separated by tabs.
std::vector<std::string> ExportCookies(CURL* easy) {
  std::vector<std::string> lines;
  curl_slist* list = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list) != CURLE_OK) {
    return lines;
  }
  const CurlSlist owned(list);
  for (const curl_slist* item = list; item != nullptr; item = item->next) {
    lines.emplace_back(item->data);
  }
  return lines;
}

// Empty fields are kept: "a\t\tb" gives three fields with an empty middle one, so field positions
// stay fixed.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (std::size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', start)) {
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

// Positions in a tab-separated cookie line; a line with any other field count is skipped.
constexpr std::size_t kDomainField = 0;
constexpr std::size_t kSubdomainsField = 1;
constexpr std::size_t kExpiryField = 4;
constexpr std::size_t kNameField = 5;
constexpr std::size_t kFieldCount = 7;

bool DomainMatches(std::string_view domain, bool subdomains, std::string_view host) {
  constexpr std::string_view kHttpOnly = "#HttpOnly_";
  if (domain.starts_with(kHttpOnly)) {
    domain.remove_prefix(kHttpOnly.size());
  }
  if (domain.starts_with('.')) {
    domain.remove_prefix(1);
  }
  if (EqualsIgnoringCase(domain, host)) {
    return true;
  }
  return subdomains && host.size() > domain.size() &&
         host[host.size() - domain.size() - 1] == '.' &&
         EqualsIgnoringCase(host.substr(host.size() - domain.size()), domain);
}

}  // namespace

CookieJar::CookieJar() : kept_(NewCookieShare()) {}

bool CookieJar::Attach(CURL* easy) {
  return kept_ && curl_easy_setopt(easy, CURLOPT_SHARE, kept_.get()) == CURLE_OK;
}

bool CookieJar::BeginTransfer(CURL* easy, bool caller_cookies) {
  // Cleared on every transfer, so names from an earlier transfer never count as removed later.
  names_set_.clear();
  if (!caller_cookies) {
    return true;
  }
  scratch_ = NewCookieShare();
  if (!scratch_ || curl_easy_setopt(easy, CURLOPT_SHARE, scratch_.get()) != CURLE_OK) {
    scratch_.reset();
    return false;
  }
  return true;
}

void CookieJar::OnHeaderLine(std::string_view line) {
  constexpr std::string_view kSetCookie = "Set-Cookie:";
  // Only Set-Cookie lines during a held-back transfer matter; the header name is compared ignoring
  // case.
  if (!scratch_ || line.size() < kSetCookie.size() ||
      !EqualsIgnoringCase(line.substr(0, kSetCookie.size()), kSetCookie)) {
    return;
  }
  line.remove_prefix(kSetCookie.size());
  // The name is the text before the first '=' or ';', blanks trimmed: " sid=abc; Path=/" gives
  // "sid".
  const std::string_view name = TrimBlanks(line.substr(0, line.find_first_of("=;")));
  if (!name.empty()) {
    names_set_.emplace_back(name);
  }
}

void CookieJar::EndTransfer(CURL* easy) {
  if (!scratch_) {
    return;
  }
  // The scratch cookies must be exported before the kept share is attached again; afterwards the
  // handle would report the kept ones.
  const std::vector<std::string> collected = ExportCookies(easy);
  const char* url = nullptr;
  curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
  // The host of the last URL of the chain decides which kept cookies a removal applies to.
  const std::string host = HostOfUrl(url);
  curl_easy_setopt(easy, CURLOPT_SHARE, kept_.get());
  scratch_.reset();

  // Lines in the Netscape format replace a kept cookie of the same name,
  // domain and path.
  std::vector<std::string_view> collected_names;
  for (const std::string& line : collected) {
    // Each line fed to CURLOPT_COOKIELIST now goes into the kept share.
    curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
    const std::vector<std::string_view> fields = SplitTabs(line);
    if (fields.size() == kFieldCount) {
      collected_names.push_back(fields[kNameField]);
    }
  }

  // A cookie a response set but the scratch jar no longer holds was
  // removed (set to expire, and already purged by a later request of the
  // chain): remove it from the kept jar too, by writing it back as long
  // expired.
  std::vector<std::string> removed;
  for (const std::string& name : names_set_) {
    if (std::find(collected_names.begin(), collected_names.end(), name) == collected_names.end()) {
      removed.push_back(name);
    }
  }
  if (removed.empty()) {
    return;
  }
  for (const std::string& line : ExportCookies(easy)) {
    std::vector<std::string_view> fields = SplitTabs(line);
    if (fields.size() != kFieldCount ||
        std::find(removed.begin(), removed.end(), fields[kNameField]) == removed.end() ||
        !DomainMatches(fields[kDomainField], fields[kSubdomainsField] == "TRUE", host)) {
      continue;
    }
    // An expiry of 1, one second after the epoch, is long past, so libcurl drops the cookie when
    // it reads this line.
    fields[kExpiryField] = "1";
    std::string expired;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      expired += i == 0 ? "" : "\t";
      expired += fields[i];
    }
    curl_easy_setopt(easy, CURLOPT_COOKIELIST, expired.c_str());
  }
}

}  // namespace shengxia::platform::http_engine_internal
