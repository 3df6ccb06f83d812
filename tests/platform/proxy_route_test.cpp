#include "platform/http_engine/proxy_route.h"

#include <gtest/gtest.h>

#include "test_support/proxy_variables.h"

namespace shengxia::platform::http_engine_internal {
namespace {

using testing::ProxyVariables;

TEST(NoProxyCovers, NamesCoverThemselvesAndTheirSubdomainsAsCurlReadsThem) {
  EXPECT_TRUE(NoProxyCovers("example.com", "example.com"));
  EXPECT_TRUE(NoProxyCovers("WWW.Example.com", "example.COM"));
  EXPECT_TRUE(NoProxyCovers("www.example.com", ".example.com"));
  EXPECT_TRUE(NoProxyCovers("www.example.com.", "example.com."));
  EXPECT_FALSE(NoProxyCovers("notexample.com", "example.com"));
  EXPECT_FALSE(NoProxyCovers("example.com", "www.example.com"));
  EXPECT_TRUE(NoProxyCovers("tts.invalid", "a.example , b.example\ttts.invalid"));
  EXPECT_TRUE(NoProxyCovers("anything", "*"));
  EXPECT_FALSE(NoProxyCovers("anything", ""));
  EXPECT_FALSE(NoProxyCovers("anything", ",, ,"));
  EXPECT_FALSE(NoProxyCovers("anything", "*.anything"));  // "*" only alone
}

TEST(NoProxyCovers, AddressesCoverThemselvesOrTheirNetwork) {
  EXPECT_TRUE(NoProxyCovers("127.0.0.1", "localhost,127.0.0.1"));
  EXPECT_TRUE(NoProxyCovers("127.0.0.5", "127.0.0.0/8"));
  EXPECT_FALSE(NoProxyCovers("128.0.0.5", "127.0.0.0/8"));
  EXPECT_FALSE(NoProxyCovers("127.0.0.2", "127.0.0.1"));
  EXPECT_FALSE(NoProxyCovers("127.0.0.1", "127"));  // no name match for an address
  EXPECT_TRUE(NoProxyCovers("[::1]", "::1"));
  EXPECT_TRUE(NoProxyCovers("::1", "::/64"));
  EXPECT_FALSE(NoProxyCovers("[::2]", "::1"));
  EXPECT_FALSE(NoProxyCovers("::1", "127.0.0.1/8"));
}

TEST(ProxyAddressOf, NamesTheHostAndThePortCurlReaches) {
  const auto check = [](std::string_view proxy, std::string_view host, std::string_view port) {
    const ProxyAddress address = ProxyAddressOf(proxy);
    EXPECT_EQ(address.host, host) << proxy;
    EXPECT_EQ(address.port, port) << proxy;
  };
  check("http://proxy.example:3128", "proxy.example", "3128");
  check("proxy.example:3128", "proxy.example", "3128");
  check("http://user:secret@proxy.example:8080/", "proxy.example", "8080");
  check("proxy.example", "proxy.example", "1080");
  check("socks5h://127.0.0.1", "127.0.0.1", "1080");
  check("https://proxy.example", "proxy.example", "443");
  check("http://[::1]:3128", "[::1]", "3128");
}

TEST(ProxyForUrl, FollowsTheChoiceAndTheEnvironment) {
  const ProxyRoute direct;
  const ProxyRoute named{.choice = ProxyChoice::kNamed, .server = "p:1", .no_proxy = ".example"};
  const ProxyRoute environment{.choice = ProxyChoice::kEnvironment, .server = {}, .no_proxy = {}};
  {
    const ProxyVariables variables({{"http_proxy", "h:1"},
                                    {"HTTPS_PROXY", "s:1"},
                                    {"ALL_PROXY", "a:1"},
                                    {"no_proxy", "skip.example"}});
    EXPECT_EQ(ProxyForUrl(direct, "http://x/"), std::nullopt);
    EXPECT_EQ(ProxyForUrl(named, "http://x/"), "p:1");
    EXPECT_EQ(ProxyForUrl(named, "http://www.example/"), std::nullopt);
    EXPECT_EQ(ProxyForUrl(named, "http://skip.example/"), std::nullopt);
    EXPECT_EQ(ProxyForUrl(environment, "http://x/"), "h:1");
    EXPECT_EQ(ProxyForUrl(environment, "https://x/"), "s:1");
    EXPECT_EQ(ProxyForUrl(environment, "http://skip.example/"), std::nullopt);
  }
  {
    const ProxyVariables variables({{"HTTP_PROXY", "H:1"}, {"all_proxy", "a:1"}, {"http_proxy", ""}});
    EXPECT_EQ(ProxyForUrl(environment, "http://x/"), "a:1") << "HTTP_PROXY is not read";
    EXPECT_EQ(ProxyForUrl(environment, "https://x/"), "a:1");
  }
  {
    const ProxyVariables none;
    EXPECT_EQ(ProxyForUrl(environment, "http://x/"), std::nullopt);
  }
}

}  // namespace
}  // namespace shengxia::platform::http_engine_internal
