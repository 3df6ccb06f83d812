// HttpRequest: cookie modes, the own cookie store and the system store.

#include "http/cookie_items.h"
#include "http/http_request.h"
#include "http/space_trim.h"
#include "platform/cookie_store/cookie_store.h"
#include "platform/text/ascii_text.h"

namespace shengxia::http {
namespace {

// This is both the store's framing and its separator. Every lookup searches for "; name=", so "id"
// is not found inside "; uid=".
constexpr std::string_view kSeparator = "; ";

// Calls `visit` with each ";"-separated piece of `text`, without leading
// spaces.
template <typename Visit>
void ForEachPiece(std::string_view text, Visit visit) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(';', start);
    // When end is npos, substr clamps the length to the rest of the text. A trailing ';' yields a
    // final empty piece, which callers skip because it has no '='.
    visit(TrimLeadingSpaces(text.substr(start, end - start)));
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

// The store's content without its leading and trailing "; ".
std::string StoreContent(const std::string& cookie_text) {
  // Removes the framing: "; a=1; b=2; " gives "a=1; b=2", and the empty store "; " gives an empty
  // string.
  return cookie_text.size() < 4 ? std::string() : cookie_text.substr(2, cookie_text.size() - 4);
}

}  // namespace

void HttpRequest::SetCookieMode(std::optional<std::int32_t> mode) {
  const std::int32_t requested = mode.value_or(1);
  // A missing mode means 1, and any value outside 0 to 2 becomes 0.
  cookie_mode_ = requested >= 0 && requested <= 2 ? requested : 0;
  if (cookie_mode_ == 0) {
    // Mode 0 turns the engine's redirects back on only when following is wanted; it never turns
    // them off.
    if (follow_redirects_) WriteOption(platform::http_option::kEnableRedirects, true);
  } else {
    // The object follows redirects itself, to see every response's cookies.
    WriteOption(platform::http_option::kEnableRedirects, false);
  }
}

// Updates the own store from each response item. A new name is appended unless the item marks a
// deletion. An existing name is replaced by the item, or removed when the item marks a deletion.
void HttpRequest::MergeResponseCookies(bool keep_existing_cookies) {
  ForEachCookieItem(AllResponseHeaders(), [&](std::string_view item) {
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) return;
    // name_eq keeps the '=', so the search "; name=" matches whole names only.
    const std::string_view name_eq = item.substr(0, equals + 1);
    const std::size_t at = cookie_text_.find(std::string(kSeparator) + std::string(name_eq));
    if (at == std::string::npos) {
      if (!IsDeletionItem(item)) {
        cookie_text_ += item;
        cookie_text_ += kSeparator;
      }
      return;
    }
    // With keep_existing_cookies, an empty value such as "sid=" leaves the stored cookie
    // unchanged.
    if (keep_existing_cookies && item.size() == name_eq.size()) return;
    // The store ends with "; ", so the stored value's end is the next separator after its ";
    // name=" prefix.
    const std::size_t value_end = cookie_text_.find(kSeparator, at + kSeparator.size() + name_eq.size());
    if (value_end == std::string::npos) return;
    if (IsDeletionItem(item)) {
      // Erasing from at up to value_end removes "; name=value" and keeps the following "; ", so
      // the framing holds.
      if (!keep_existing_cookies) cookie_text_.erase(at, value_end - at);
      return;
    }
    // Replaces "name=old" with the whole item. For example, store "; a=1; " with item "a=2"
    // becomes "; a=2; ".
    cookie_text_.replace(at + kSeparator.size(), value_end - at - kSeparator.size(), item);
  });
}

void HttpRequest::StoreResponseCookiesInSystem(bool keep_existing_cookies) {
  ForEachCookieItem(AllResponseHeaders(), [&](std::string_view item) {
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) return;
    const std::string_view name = item.substr(0, equals);
    // A deletion item writes an empty value for url_, unless existing cookies are kept.
    if (IsDeletionItem(item)) {
      if (!keep_existing_cookies) platform::cookie_store::Set(url_, name, "");
      return;
    }
    const std::string_view value = item.substr(equals + 1);
    // With keep_existing_cookies, a blank value does not overwrite the system cookie.
    if (keep_existing_cookies && TrimSpaces(value).empty()) return;
    platform::cookie_store::Set(url_, name, value);
  });
}

// Sends the store content even when it is empty.
void HttpRequest::ApplyOwnCookies() { SetRequestHeader("Cookie", StoreContent(cookie_text_)); }

void HttpRequest::ApplySystemCookies() {
  const std::string cookies = platform::cookie_store::Get(url_);
  // An empty system result sets no Cookie header at all.
  if (!cookies.empty()) SetRequestHeader("Cookie", cookies);
}

// Routes a caller's Cookie header into the store that the mode uses; only mode 0 sends the header
// directly.
void HttpRequest::SetCookieHeader(std::string_view cookies) {
  if (cookie_mode_ == 1) {
    AddCookies(cookies);
  } else if (cookie_mode_ == 2) {
    StoreCookieTextInSystem(cookies);
  } else {
    SetRequestHeader("Cookie", cookies);
  }
}

void HttpRequest::StoreCookieTextInSystem(std::string_view cookies) {
  if (cookies.empty()) return;
  ForEachPiece(cookies, [&](std::string_view piece) {
    const std::size_t equals = piece.find('=');
    // Pieces without '=' are ignored. The value is everything after the first '='.
    if (equals == std::string_view::npos) return;
    platform::cookie_store::Set(url_, piece.substr(0, equals), piece.substr(equals + 1));
  });
}

bool HttpRequest::AddCookies(std::string_view cookies) {
  // Returns whether the store changed. Outside mode 1 nothing is added.
  if (cookie_mode_ != 1 || cookies.empty()) return false;
  bool changed = false;
  ForEachPiece(cookies, [&](std::string_view piece) {
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) return;
    const std::string key = std::string(kSeparator) + std::string(piece.substr(0, equals + 1));
    const std::size_t at = cookie_text_.find(key);
    if (at == std::string::npos) {
      cookie_text_ += piece;
      cookie_text_ += kSeparator;
      changed = true;
      return;
    }
    const std::size_t value_end = cookie_text_.find(kSeparator, at + key.size());
    if (value_end == std::string::npos) return;
    const std::size_t start = at + kSeparator.size();
    // An identical piece is left alone, so adding the same cookie again reports no change.
    if (cookie_text_.compare(start, value_end - start, piece) != 0) {
      cookie_text_.replace(start, value_end - start, piece);
      changed = true;
    }
  });
  return changed;
}

bool HttpRequest::RemoveCookies(std::string_view names) {
  if (cookie_mode_ != 1 || names.empty()) return false;
  bool removed = false;
  ForEachPiece(names, [&](std::string_view piece) {
    // A piece may be "name" or "name=value"; only the part before '=' is used.
    const std::string_view name = piece.substr(0, piece.find('='));
    const std::string key = std::string(kSeparator) + std::string(name) + "=";
    const std::size_t at = cookie_text_.find(key);
    if (at == std::string::npos) return;
    const std::size_t next = cookie_text_.find(kSeparator, at + key.size());
    if (next == std::string::npos) return;
    // Erases "; name=value" up to the next "; ", keeping the framing intact.
    cookie_text_.erase(at, next - at);
    removed = true;
  });
  return removed;
}

// With no replacement this reads the store content. With one, it replaces the whole store and
// returns the text as given, not as normalised.
std::string HttpRequest::Cookies(std::optional<std::string_view> replacement) {
  if (cookie_mode_ != 1) return {};
  if (!replacement) return StoreContent(cookie_text_);
  std::string text(*replacement);
  if (!text.starts_with(kSeparator)) text.insert(0, kSeparator);
  // For example, "a=1; b=2 " loses its trailing space and gains "; ", giving "; a=1; b=2; ".
  // "a=1;" only gains a space, and "" becomes the empty store "; ".
  if (!text.ends_with(kSeparator)) {
    // A trailing space that is not part of "; " is dropped, so that the
    // store always ends with "; " and its last cookie can be found.
    while (text.ends_with(' ') && !text.ends_with(kSeparator)) text.pop_back();
    if (text.ends_with(';')) {
      text += ' ';
    } else if (!text.ends_with(kSeparator)) {
      text += kSeparator;
    }
  }
  cookie_text_ = std::move(text);
  return std::string(*replacement);
}

std::string HttpRequest::Cookie(std::string_view name, std::optional<bool> with_name) const {
  if (cookie_mode_ != 1 || name.empty()) return {};
  const std::string key = std::string(kSeparator) + std::string(name) + "=";
  const std::size_t at = cookie_text_.find(key);
  if (at == std::string::npos) return {};
  const std::size_t value_start = at + key.size();
  // The store's trailing "; " ensures that a ';' follows any stored value.
  const std::size_t end = cookie_text_.find(';', value_start);
  if (end == std::string::npos) return {};
  // For the store "; a=1; " and name "a", the result is "1", or "a=1" with with_name.
  const std::size_t start = with_name.value_or(false) ? at + kSeparator.size() : value_start;
  return cookie_text_.substr(start, end - start);
}

std::string HttpRequest::ResponseCookies() const {
  const std::string headers = AllResponseHeaders();
  if (headers.empty()) return {};
  std::string cookies;
  ForEachCookieItem(headers, [&](std::string_view item) {
    // Deletion items are left out of the joined list.
    if (IsDeletionItem(item)) return;
    cookies += item;
    cookies += kSeparator;
  });
  // Removes the last separator, so the items "a=1" and "b=2" give "a=1; b=2".
  if (!cookies.empty()) cookies.resize(cookies.size() - kSeparator.size());
  return cookies;
}

std::string HttpRequest::ResponseCookie(std::string_view name) const {
  const std::string headers = AllResponseHeaders();
  if (headers.empty()) return {};
  // Tries one space after the colon first, then none, ignoring letter case; other spacing is not
  // found. Only the first matching line counts.
  std::string key = "Set-Cookie: " + std::string(name) + "=";
  std::size_t at = platform::FindIgnoringCase(headers, key);
  if (at == std::string::npos) {
    key = "Set-Cookie:" + std::string(name) + "=";
    at = platform::FindIgnoringCase(headers, key);
  }
  if (at == std::string::npos) return {};
  const std::size_t start = at + key.size();
  std::size_t end = headers.find("\r\n", start);
  // A line with no CR LF after it gives an empty result, as in ForEachCookieItem.
  if (end == std::string::npos) return {};
  const std::size_t semicolon = headers.find(';', start);
  if (semicolon != std::string::npos && semicolon < end) end = semicolon;
  // Unlike ResponseCookies, this returns only the value, without the name.
  return headers.substr(start, end - start);
}

}  // namespace shengxia::http
