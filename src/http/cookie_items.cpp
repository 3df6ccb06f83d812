/*
 * Walks the Set-Cookie lines of raw header text and recognises the items that mark a cookie's
 * deletion.
 */
#include "http/cookie_items.h"

#include "http/space_trim.h"
#include "platform/text/ascii_text.h"

namespace shengxia::http {

void ForEachCookieItem(std::string_view headers,
                       const std::function<void(std::string_view)>& visit) {
  constexpr std::string_view kKey = "Set-Cookie:";
  std::size_t p = platform::FindIgnoringCase(headers, kKey);
  while (p != std::string_view::npos) {
    const std::size_t start = p + kKey.size();
    std::size_t end = headers.find("\r\n", start);
    if (end == std::string_view::npos) {
      return;
    }
    const std::size_t semicolon = headers.find(';', start);
    // Only a semicolon before this line's CR LF shortens the item; one on a later line is ignored.
    if (semicolon != std::string_view::npos && semicolon < end) {
      end = semicolon;
    }
    visit(TrimLeadingSpaces(headers.substr(start, end - start)));
    p = platform::FindIgnoringCase(headers, kKey, end);
  }
}

bool IsDeletionItem(std::string_view item) {
  // Only these three spellings count, so "=DeLeted", or "=deleted" followed by a space, is kept as
  // an ordinary value.
  return item.ends_with("=deleted") || item.ends_with("=DELETED") || item.ends_with("=Deleted");
}

}  // namespace shengxia::http
