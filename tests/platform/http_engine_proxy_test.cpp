#include "platform/http_engine/http_engine.h"

#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <httplib.h>

#include "http_engine_testing.h"
#include "test_support/forwarding_proxy.h"
#include "test_support/loopback_server.h"
#include "test_support/silent_listener.h"

namespace shengxia::platform {
namespace {

using testing::ForwardingProxy;
using testing::LoopbackServer;
using testing_http::ToText;

// An origin server answering /where with "origin".
class HttpEngineProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    origin_.server().Get("/where", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("origin", "text/plain");
    });
    ASSERT_TRUE(origin_.Start());
  }

  LoopbackServer origin_;
};

TEST_F(HttpEngineProxy, NamedProxyForwardsAndAsksForItsCredentials) {
  ForwardingProxy proxy;
  proxy.RequireCredentials("user", "secret");
  ASSERT_TRUE(proxy.Start());

  struct Case {
    const char* name;
    std::optional<std::pair<std::string, std::string>> credentials;
    int status;
  };
  const Case cases[] = {
      {"without credentials", std::nullopt, 407},
      {"wrong password", std::make_pair("user", "guess"), 407},
      {"right credentials", std::make_pair("user", "secret"), 200},
  };
  for (const Case& c : cases) {
    const int forwarded_before = proxy.forwarded();
    HttpEngine engine;
    ASSERT_TRUE(engine.SetProxy(2, proxy.HostAndPort(), ""));
    if (c.credentials) {
      ASSERT_TRUE(engine.SetCredentials(c.credentials->first, c.credentials->second, 1));
    }
    ASSERT_TRUE(engine.Open("GET", origin_.Url("/where"), false));
    ASSERT_TRUE(engine.Send()) << c.name << ": " << LastHttpEngineError();
    EXPECT_EQ(engine.Status(), c.status) << c.name;
    if (c.status == 200) {
      EXPECT_EQ(ToText(engine.ResponseBody()), "origin");
      EXPECT_EQ(proxy.forwarded(), forwarded_before + 1) << "went through the proxy";
    } else {
      EXPECT_EQ(proxy.forwarded(), forwarded_before);
      EXPECT_NE(engine.GetResponseHeader("Proxy-Authenticate"), "");
    }
  }
  EXPECT_GE(proxy.challenged(), 2);
}

TEST_F(HttpEngineProxy, HostsOnTheBypassListGoDirect) {
  ForwardingProxy proxy;
  ASSERT_TRUE(proxy.Start());

  HttpEngine engine;
  ASSERT_TRUE(engine.SetProxy(2, proxy.HostAndPort(), "*.example.com; 127.0.0.1"));
  ASSERT_TRUE(engine.Open("GET", origin_.Url("/where"), false));
  ASSERT_TRUE(engine.Send()) << LastHttpEngineError();
  EXPECT_EQ(ToText(engine.ResponseBody()), "origin");
  EXPECT_EQ(proxy.forwarded(), 0);
  EXPECT_EQ(proxy.challenged(), 0);
}

// Sets the proxy variables of the environment for one test, as a user's
// shell might, and restores them afterwards.
class ScopedProxyEnvironment {
 public:
  explicit ScopedProxyEnvironment(const std::string& proxy) {
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
      if (const char* value = std::getenv(kNames[i])) {
        saved_[i] = value;
      }
      ::setenv(kNames[i], proxy.c_str(), 1);
    }
  }
  ScopedProxyEnvironment(const ScopedProxyEnvironment&) = delete;
  ScopedProxyEnvironment& operator=(const ScopedProxyEnvironment&) = delete;
  ~ScopedProxyEnvironment() {
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
      saved_[i] ? ::setenv(kNames[i], saved_[i]->c_str(), 1) : ::unsetenv(kNames[i]);
    }
  }

 private:
  static constexpr const char* kNames[] = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
  std::optional<std::string> saved_[std::size(kNames)];
};

TEST_F(HttpEngineProxy, DirectIgnoresProxiesFromTheEnvironment) {
  const int dead_port = testing::UnusedLoopbackPort();
  ASSERT_NE(dead_port, 0);
  const ScopedProxyEnvironment environment("http://127.0.0.1:" + std::to_string(dead_port));

  for (const int setting : {-1, 0, 1}) {  // -1: never set, the default
    HttpEngine engine;
    if (setting >= 0) {
      ASSERT_TRUE(engine.SetProxy(setting, "", ""));
    }
    ASSERT_TRUE(engine.Open("GET", origin_.Url("/where"), false));
    ASSERT_TRUE(engine.Send()) << "setting " << setting << ": " << LastHttpEngineError();
    EXPECT_EQ(ToText(engine.ResponseBody()), "origin");
  }
}

TEST_F(HttpEngineProxy, ServerCredentialsAnswerTheServersChallenge) {
  LoopbackServer server;
  server.server().Get("/private", [](const httplib::Request& req, httplib::Response& res) {
    // "user:secret" in Base64.
    if (req.get_header_value("Authorization") != "Basic dXNlcjpzZWNyZXQ=") {
      res.status = 401;
      res.set_header("WWW-Authenticate", "Basic realm=\"test\"");
      return;
    }
    res.set_content("welcome", "text/plain");
  });
  ASSERT_TRUE(server.Start());

  HttpEngine anonymous;
  ASSERT_TRUE(anonymous.Open("GET", server.Url("/private"), false));
  ASSERT_TRUE(anonymous.Send()) << LastHttpEngineError();
  EXPECT_EQ(anonymous.Status(), 401);

  HttpEngine known;
  ASSERT_TRUE(known.SetCredentials("user", "secret", 0));
  ASSERT_TRUE(known.Open("GET", server.Url("/private"), false));
  ASSERT_TRUE(known.Send()) << LastHttpEngineError();
  EXPECT_EQ(known.Status(), 200);
  EXPECT_EQ(ToText(known.ResponseBody()), "welcome");
}

TEST_F(HttpEngineProxy, UnreachableProxyIsNamedInTheReason) {
  const int dead_port = testing::UnusedLoopbackPort();
  ASSERT_NE(dead_port, 0);
  HttpEngine engine;
  ASSERT_TRUE(engine.SetProxy(2, "127.0.0.1:" + std::to_string(dead_port), ""));
  ASSERT_TRUE(engine.Open("GET", origin_.Url("/where"), false));
  EXPECT_FALSE(engine.Send());
  EXPECT_EQ(LastHttpEngineError(), "connection refused by 127.0.0.1 port " + std::to_string(dead_port));
}

}  // namespace
}  // namespace shengxia::platform
