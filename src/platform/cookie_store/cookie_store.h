#pragma once

#include <string>
#include <string_view>

// The process-wide cookie store (the system cookie store of the program):
// cookies set for a URL's host and path, handed back for later requests to
// URLs on that host under that path. Thread-safe.
namespace shengxia::platform::cookie_store {

// Sets `name` to `value` for the URL's host and the path of the URL up to
// its last "/". An empty value removes the cookie. A URL without a host is
// ignored.
void Set(std::string_view url, std::string_view name, std::string_view value);

// The cookies for the URL as "a=1; b=2": every cookie whose host equals the
// URL's host (letter case ignored, port ignored) and whose path is a prefix
// of the URL's path, longer paths first, then in the order they were set.
// Empty when there are none.
std::string Get(std::string_view url);

// Removes every cookie (for tests).
void Clear();

}  // namespace shengxia::platform::cookie_store
