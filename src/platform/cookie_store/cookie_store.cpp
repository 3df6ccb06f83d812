/*
 * Keeps every cookie in one mutex-guarded vector inside a function-local static Store, reached
 * through the free functions Set, Get and Clear. Set and Get first cut the URL into a lower-cased
 * host and a path with SplitUrl. Set keys a cookie by host, directory path and name. Get copies
 * matches out under the lock, then sorts and joins them outside it.
 */
#include "platform/cookie_store/cookie_store.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/text/ascii_text.h"

namespace shengxia::platform::cookie_store {
namespace {

struct Cookie {
  std::string host;  // lower case, without the port
  std::string path;  // always ends with "/"
  std::string name;
  std::string value;
  // Taken from next_order_ and never reused, so it breaks ties between cookies of equal path
  // length in Get.
  std::uint64_t order;  // when the cookie was first set
};

struct HostAndPath {
  std::string host;
  std::string path;  // "/" when the URL has none; no query, no fragment
};

// Splits "scheme://user@host:port/path?query#fragment" far enough for
// matching. The host is empty when the URL has no "//" authority.
HostAndPath SplitUrl(std::string_view url) {
  HostAndPath where;
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) {
    return where;
  }
  std::string_view rest = url.substr(scheme_end + 3);
  const std::size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  std::string_view path =
      authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);

  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  if (!authority.empty() && authority.front() == '[') {
    // An IPv6 literal keeps its brackets; the port follows the "]".
    const std::size_t close = authority.find(']');
    // For example, "[::1]:80" keeps "[::1]". Without a closing bracket the whole authority is
    // kept.
    authority = authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1);
  } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    authority = authority.substr(0, colon);
  }
  where.host = ToLowerAscii(authority);

  path = path.substr(0, path.find_first_of("?#"));
  where.path = path.empty() ? "/" : std::string(path);
  return where;
}

class Store {
 public:
  void Set(std::string_view url, std::string_view name, std::string_view value) {
    HostAndPath where = SplitUrl(url);
    if (where.host.empty()) {
      return;
    }
    // SplitUrl's path always starts with "/", so rfind always finds one. "/a/b" gives "/a/" and
    // "/" stays "/", keeping the trailing-slash rule of Cookie::path.
    std::string path = where.path.substr(0, where.path.rfind('/') + 1);

    const std::lock_guard lock(mutex_);
    const auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& cookie) {
      return cookie.host == where.host && cookie.path == path && cookie.name == name;
    });
    // An empty value deletes any cookie with the same host, path and name. When there is none,
    // nothing happens.
    if (value.empty()) {
      if (same != cookies_.end()) {
        cookies_.erase(same);
      }
      return;
    }
    if (same != cookies_.end()) {
      // A new value keeps the cookie's place among the others.
      same->value = value;
      return;
    }
    cookies_.push_back(Cookie{std::move(where.host), std::move(path), std::string(name),
                              std::string(value), next_order_++});
  }

  std::string Get(std::string_view url) const {
    const HostAndPath where = SplitUrl(url);
    if (where.host.empty()) {
      return {};
    }
    std::vector<Cookie> matching;
    {
      const std::lock_guard lock(mutex_);
      for (const Cookie& cookie : cookies_) {
        // This is a plain string prefix test. A cookie at "/a/" matches "/a/" and "/a/b" but not
        // "/a", whose path is shorter than the cookie's.
        if (cookie.host == where.host && where.path.starts_with(cookie.path)) {
          matching.push_back(cookie);
        }
      }
    }
    // For example, x set first at "/" and y set later at "/a/" both match "/a/b", and the header
    // becomes "y=..; x=..".
    std::sort(matching.begin(), matching.end(), [](const Cookie& a, const Cookie& b) {
      if (a.path.size() != b.path.size()) {
        return a.path.size() > b.path.size();
      }
      return a.order < b.order;
    });
    std::string header;
    for (const Cookie& cookie : matching) {
      if (!header.empty()) {
        header += "; ";
      }
      header += cookie.name;
      header += '=';
      header += cookie.value;
    }
    return header;
  }

  void Clear() {
    const std::lock_guard lock(mutex_);
    cookies_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Cookie> cookies_;
  std::uint64_t next_order_ = 0;
};

// Built on first use. C++ makes that initialisation happen once even when threads race to it.
Store& TheStore() {
  static Store store;
  return store;
}

}  // namespace

void Set(std::string_view url, std::string_view name, std::string_view value) {
  TheStore().Set(url, name, value);
}

std::string Get(std::string_view url) { return TheStore().Get(url); }

void Clear() { TheStore().Clear(); }

}  // namespace shengxia::platform::cookie_store
