/*
 * Finds the web scheme by a prefix match that ignores letter case against two constant prefixes,
 * and maps a scheme back to its lower-case prefix.
 */
#include "platform/text/http_scheme.h"

#include "platform/text/ascii_text.h"

namespace shengxia::platform {
namespace {

constexpr std::string_view kHttpPrefix = "http://";
constexpr std::string_view kHttpsPrefix = "https://";

}  // namespace

HttpScheme HttpSchemeOf(std::string_view url) {
  if (StartsWithIgnoringCase(url, kHttpsPrefix)) return HttpScheme::kHttps;
  if (StartsWithIgnoringCase(url, kHttpPrefix)) return HttpScheme::kHttp;
  return HttpScheme::kNone;
}

bool HasHttpScheme(std::string_view url) { return HttpSchemeOf(url) != HttpScheme::kNone; }

std::string_view HttpSchemePrefix(HttpScheme scheme) {
  switch (scheme) {
    case HttpScheme::kHttp:
      return kHttpPrefix;
    case HttpScheme::kHttps:
      return kHttpsPrefix;
    case HttpScheme::kNone:
      break;
  }
  // kNone gives an empty view of size 0, so a caller that uses the size as the host start begins
  // at the start of the text.
  return {};
}

}  // namespace shengxia::platform
