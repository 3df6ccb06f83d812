#include "platform/text/http_scheme.h"

#include <string_view>

#include <gtest/gtest.h>

namespace shengxia::platform {
namespace {

TEST(HttpScheme, ReadsOnlyAWholePrefixInAnyLetterCase) {
  struct Case {
    std::string_view url;
    HttpScheme scheme;
  } const cases[] = {
      {"http://host/path", HttpScheme::kHttp},
      {"https://host/path", HttpScheme::kHttps},
      {"HTTPS://x", HttpScheme::kHttps},
      {"HtTp://x", HttpScheme::kHttp},
      {"httpS://x", HttpScheme::kHttps},
      {"http://", HttpScheme::kHttp},
      {"https://", HttpScheme::kHttps},
      {"http://https://x", HttpScheme::kHttp},
      {"http:/x", HttpScheme::kNone},
      {"https//", HttpScheme::kNone},
      {"https:/", HttpScheme::kNone},
      {"https", HttpScheme::kNone},
      {"httpx://x", HttpScheme::kNone},
      {"ftp://x", HttpScheme::kNone},
      {" http://x", HttpScheme::kNone},
      {"\xC8\xD4http://x", HttpScheme::kNone},
      {"host.test:8443", HttpScheme::kNone},
      {"", HttpScheme::kNone},
  };
  for (const auto& c : cases) {
    // Streaming the URL names the row that failed.
    EXPECT_EQ(HttpSchemeOf(c.url), c.scheme) << c.url;
    EXPECT_EQ(HasHttpScheme(c.url), c.scheme != HttpScheme::kNone) << c.url;
  }
}

// kNone maps to an empty prefix, and the round trip below reads that empty prefix as kNone again.
TEST(HttpScheme, GivesTheLowerCasePrefixOfEachScheme) {
  struct Case {
    HttpScheme scheme;
    std::string_view prefix;
  } const cases[] = {
      {HttpScheme::kHttp, "http://"},
      {HttpScheme::kHttps, "https://"},
      {HttpScheme::kNone, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HttpSchemePrefix(c.scheme), c.prefix) << c.prefix;
    // A prefix is read back as its own scheme; the empty one as none.
    EXPECT_EQ(HttpSchemeOf(HttpSchemePrefix(c.scheme)), c.scheme) << c.prefix;
  }
}

}  // namespace
}  // namespace shengxia::platform
