#pragma once

#include <string_view>

// The "http://" and "https://" prefixes that make a text an absolute web
// address. Pure and thread-safe.
namespace shengxia::platform {

enum class HttpScheme { kNone, kHttp, kHttps };

// kHttps when `url` begins with "https://", kHttp when it begins with
// "http://" (ASCII letter case ignored in both), kNone otherwise. Nothing
// after the prefix is looked at: "http://" alone is kHttp.
HttpScheme HttpSchemeOf(std::string_view url);

// True when HttpSchemeOf(url) is kHttp or kHttps.
bool HasHttpScheme(std::string_view url);

// "http://" for kHttp, "https://" for kHttps, "" for kNone: the lower-case
// prefix, whose size() is also where the host starts.
std::string_view HttpSchemePrefix(HttpScheme scheme);

}  // namespace shengxia::platform
