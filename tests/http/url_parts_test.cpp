#include "http/url_parts.h"

#include <string>

#include <gtest/gtest.h>

namespace shengxia::http {
namespace {

TEST(SplitUrl, GivesSchemeHostPortAndPath) {
  struct Case {
    std::string url;
    UrlParts parts;
  } const cases[] = {
      {"https://example.org/a/b", {"https://", "example.org", 443, "/a/b"}},
      {"http://hosts", {"http://", "hosts", 80, "/"}},
      {"HTTP://Host.Test:8080/dir/page", {"http://", "Host.Test", 8080, "/dir/page"}},
      {"http://hosts:8/x", {"http://", "hosts", 80, "/x"}},
      {"http://hosts:0443/x", {"http://", "hosts", 443, "/x"}},
      {"http://hosts:abc/x", {"http://", "hosts", 80, "/x"}},
      {"http://a:81/x", {"http://", "a", 81, "/x"}},
      {"http://[::1]:8080/", {"http://", "[::1]", 8080, "/"}},
      {"ftp://files/x", {"http://", "ftp", 80, "//files/x"}},
      {"host.test/p", {"http://", "host.test", 80, "/p"}},
      {"h", {"http://", "h", 80, "/"}},
  };
  // Explicit ports 81, 8080 and 0443 are used, a non-numeric port falls back to the scheme
  // default, and an empty string gives no parts at all.
  for (const auto& c : cases) {
    EXPECT_EQ(SplitUrl(c.url), c.parts) << c.url;
  }
  EXPECT_EQ(SplitUrl(""), std::nullopt);
}

}  // namespace
}  // namespace shengxia::http
