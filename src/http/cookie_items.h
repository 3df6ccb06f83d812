#pragma once

#include <functional>
#include <string_view>

// The cookie items of a response's header text: for each "Set-Cookie:"
// line (letter case ignored), the text after the colon up to the first ";"
// or the line end, without leading spaces. Attributes are never read.
namespace shengxia::http {

// Calls `visit` with each item in order. A line without a CR LF after it
// ends the walk.
void ForEachCookieItem(std::string_view headers, const std::function<void(std::string_view)>& visit);

// Whether an item marks a deletion: its last 8 bytes are exactly
// "=deleted", "=DELETED" or "=Deleted".
bool IsDeletionItem(std::string_view item);

}  // namespace shengxia::http
