#include "platform/http_engine/http_engine.h"

#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "http_engine_testing.h"
#include "test_support/forwarding_proxy.h"
#include "test_support/loopback_server.h"
#include "test_support/proxy_variables.h"
#include "test_support/silent_listener.h"

namespace shengxia::platform {
namespace {

using testing::ForwardingProxy;
using testing::LoopbackServer;
using testing::ProxyVariables;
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

// --- Proxies as the environment says (SetProxyFromEnvironment)

// A service name that never resolves: only a proxy can reach it.
constexpr char kUnresolvable[] = "tts.invalid:18080";
constexpr char kUnresolvableUrl[] = "http://tts.invalid:18080/where";

// A proxy that sends the requests for kUnresolvable to the origin server.
class HttpEngineEnvironmentProxy : public HttpEngineProxy {
 protected:
  void SetUp() override {
    HttpEngineProxy::SetUp();
    proxy_.Route(kUnresolvable, origin_.HostAndPort());
    ASSERT_TRUE(proxy_.Start());
  }

  // Sends a GET for `url` with the proxy the environment names.
  HttpEngine SendFromEnvironment(const std::string& url) {
    HttpEngine engine;
    EXPECT_TRUE(engine.SetProxyFromEnvironment());
    EXPECT_TRUE(engine.Open("GET", url, false));
    engine.Send();
    return engine;
  }

  ForwardingProxy proxy_;
};

TEST_F(HttpEngineEnvironmentProxy, HttpProxyCarriesHttpRequests) {
  const ProxyVariables environment({{"http_proxy", proxy_.Url()}});
  const HttpEngine engine = SendFromEnvironment(kUnresolvableUrl);
  EXPECT_EQ(engine.Status(), 200) << engine.LastFailure().reason;
  EXPECT_EQ(ToText(engine.ResponseBody()), "origin");
  EXPECT_EQ(proxy_.Targets(), std::vector<std::string>{kUnresolvableUrl});
}

TEST_F(HttpEngineEnvironmentProxy, AProxyWithoutSchemeOrPortIsTakenAsCurlTakesIt) {
  // "host:port" without a scheme is an HTTP proxy.
  const ProxyVariables environment({{"http_proxy", proxy_.HostAndPort()}});
  EXPECT_EQ(SendFromEnvironment(kUnresolvableUrl).Status(), 200);
  EXPECT_EQ(proxy_.forwarded(), 1);
}

TEST_F(HttpEngineEnvironmentProxy, UpperCaseHttpProxyIsNotRead) {
  // As curl: HTTP_PROXY may come from a request's "Proxy:" header in a CGI
  // program, so only the lower-case name counts for http.
  const ProxyVariables environment({{"HTTP_PROXY", proxy_.Url()}});
  const HttpEngine engine = SendFromEnvironment(kUnresolvableUrl);
  EXPECT_EQ(engine.LastFailure().kind, TransferFailureKind::kHostNotFound);
  EXPECT_FALSE(engine.LastFailure().through_proxy);
  EXPECT_TRUE(proxy_.Targets().empty());
}

TEST_F(HttpEngineEnvironmentProxy, AllProxyServesEitherScheme) {
  for (const char* name : {"all_proxy", "ALL_PROXY"}) {
    const ProxyVariables environment({{name, proxy_.Url()}});
    const HttpEngine engine = SendFromEnvironment(kUnresolvableUrl);
    EXPECT_EQ(engine.Status(), 200) << name << ": " << engine.LastFailure().reason;
  }
  EXPECT_EQ(proxy_.forwarded(), 2);
}

TEST_F(HttpEngineEnvironmentProxy, TheSchemesOwnVariableComesBeforeAllProxy) {
  const int dead_port = testing::UnusedLoopbackPort();
  ASSERT_NE(dead_port, 0);
  const ProxyVariables environment(
      {{"http_proxy", proxy_.Url()}, {"all_proxy", "http://127.0.0.1:" + std::to_string(dead_port)}});
  EXPECT_EQ(SendFromEnvironment(kUnresolvableUrl).Status(), 200);
}

TEST_F(HttpEngineEnvironmentProxy, HttpsProxyIsForHttpsUrlsOnly) {
  for (const char* name : {"https_proxy", "HTTPS_PROXY"}) {
    const ProxyVariables environment({{name, proxy_.Url()}});
    // An http URL goes direct...
    const HttpEngine plain = SendFromEnvironment(origin_.Url("/where"));
    EXPECT_EQ(ToText(plain.ResponseBody()), "origin") << name;
    // ...an https one asks the proxy for a tunnel, which this proxy refuses.
    const HttpEngine secure = SendFromEnvironment("https://tts.invalid:18443/where");
    const TransferFailure failure = secure.LastFailure();
    EXPECT_EQ(failure.kind, TransferFailureKind::kConnectionRefused) << name << ": " << failure.reason;
    EXPECT_TRUE(failure.through_proxy);
    EXPECT_TRUE(failure.tunnel_refused);
    EXPECT_GE(failure.proxy_status, 400);
    EXPECT_EQ(failure.proxy_host, "127.0.0.1");
    EXPECT_EQ("127.0.0.1:" + failure.proxy_port, proxy_.HostAndPort());
    EXPECT_EQ(failure.host, "tts.invalid") << "the server the request was for";
    EXPECT_NE(failure.reason.find("refused to open a tunnel to tts.invalid port 18443"),
              std::string::npos)
        << failure.reason;
  }
  EXPECT_EQ(proxy_.forwarded(), 0);
}

TEST_F(HttpEngineEnvironmentProxy, NoProxyCoveringTheHostGoesDirect) {
  const std::string proxy = proxy_.Url();
  struct Case {
    const char* name;
    const char* list;
  };
  const Case cases[] = {
      {"no_proxy", "example.com, 127.0.0.1"},
      {"NO_PROXY", "127.0.0.1"},
      {"no_proxy", "127.0.0.0/8"},
      {"no_proxy", "*"},
  };
  for (const Case& c : cases) {
    const ProxyVariables environment({{"http_proxy", proxy}, {c.name, c.list}});
    const HttpEngine engine = SendFromEnvironment(origin_.Url("/where"));
    EXPECT_EQ(ToText(engine.ResponseBody()), "origin") << c.name << "=" << c.list;
  }
  // A domain covers its hosts; a leading dot is the same.
  for (const char* list : {"invalid", ".invalid", "other.example,tts.invalid"}) {
    const ProxyVariables environment({{"http_proxy", proxy}, {"no_proxy", list}});
    const HttpEngine engine = SendFromEnvironment(kUnresolvableUrl);
    EXPECT_EQ(engine.LastFailure().kind, TransferFailureKind::kHostNotFound) << list;
    EXPECT_FALSE(engine.LastFailure().through_proxy) << list;
  }
  // A list that does not cover the host leaves the proxy in place.
  {
    const ProxyVariables environment({{"http_proxy", proxy}, {"no_proxy", "notts.invalid"}});
    EXPECT_EQ(SendFromEnvironment(kUnresolvableUrl).Status(), 200);
  }
  EXPECT_EQ(proxy_.Targets(), std::vector<std::string>{kUnresolvableUrl});
}

TEST_F(HttpEngineEnvironmentProxy, AReusedRequestObjectTakesEachRequestsChoice) {
  ForwardingProxy named;
  named.Route(kUnresolvable, origin_.HostAndPort());
  ASSERT_TRUE(named.Start());
  const auto send = [](HttpEngine& engine) {
    EXPECT_TRUE(engine.Open("GET", kUnresolvableUrl, false));
    engine.Send();
    return engine.Status();
  };

  HttpEngine engine;
  {
    const ProxyVariables environment({{"http_proxy", proxy_.Url()}});
    ASSERT_TRUE(engine.SetProxyFromEnvironment());
    EXPECT_EQ(send(engine), 200);
    EXPECT_EQ(proxy_.forwarded(), 1);

    ASSERT_TRUE(engine.SetProxy(1, "", ""));
    EXPECT_EQ(send(engine), 0) << "direct: the name does not resolve";
    EXPECT_EQ(engine.LastFailure().kind, TransferFailureKind::kHostNotFound);

    ASSERT_TRUE(engine.SetProxy(2, named.HostAndPort(), ""));
    EXPECT_EQ(send(engine), 200);
    EXPECT_EQ(named.forwarded(), 1);

    ASSERT_TRUE(engine.SetProxyFromEnvironment());
    EXPECT_EQ(send(engine), 200);
    EXPECT_EQ(proxy_.forwarded(), 2);
  }
  // The environment is read for each request: without the variable, the
  // same setting goes direct.
  const ProxyVariables none;
  EXPECT_EQ(send(engine), 0);
  EXPECT_EQ(engine.LastFailure().kind, TransferFailureKind::kHostNotFound);
  EXPECT_EQ(proxy_.forwarded(), 2);
  EXPECT_EQ(named.forwarded(), 1);
}

TEST_F(HttpEngineEnvironmentProxy, DirectAndNamedSettingsIgnoreTheEnvironmentsProxy) {
  const ProxyVariables environment({{"http_proxy", proxy_.Url()}, {"all_proxy", proxy_.Url()}});
  HttpEngine direct;
  ASSERT_TRUE(direct.SetProxy(0, "", ""));
  ASSERT_TRUE(direct.Open("GET", origin_.Url("/where"), false));
  ASSERT_TRUE(direct.Send()) << LastHttpEngineError();
  EXPECT_EQ(ToText(direct.ResponseBody()), "origin");
  EXPECT_EQ(proxy_.forwarded(), 0);
}

TEST_F(HttpEngineEnvironmentProxy, NamedSettingIgnoresTheEnvironmentsNoProxy) {
  // The bypass list given to SetProxy replaces no_proxy, even when empty.
  const ProxyVariables environment({{"no_proxy", "*"}});
  HttpEngine engine;
  ASSERT_TRUE(engine.SetProxy(2, proxy_.HostAndPort(), ""));
  ASSERT_TRUE(engine.Open("GET", kUnresolvableUrl, false));
  ASSERT_TRUE(engine.Send()) << LastHttpEngineError();
  EXPECT_EQ(proxy_.forwarded(), 1);
}

// --- A failure of the proxy names the proxy

TEST_F(HttpEngineEnvironmentProxy, ARefusingProxyIsNamedAsTheProxy) {
  const int dead_port = testing::UnusedLoopbackPort();
  ASSERT_NE(dead_port, 0);
  const std::string port = std::to_string(dead_port);
  const ProxyVariables environment({{"http_proxy", "http://127.0.0.1:" + port}});
  const HttpEngine engine = SendFromEnvironment(kUnresolvableUrl);
  const TransferFailure failure = engine.LastFailure();
  EXPECT_EQ(failure.kind, TransferFailureKind::kConnectionRefused) << failure.reason;
  EXPECT_TRUE(failure.through_proxy);
  EXPECT_FALSE(failure.tunnel_refused);
  EXPECT_EQ(failure.proxy_host, "127.0.0.1");
  EXPECT_EQ(failure.proxy_port, port);
  EXPECT_EQ(failure.host, "tts.invalid");
  EXPECT_EQ(failure.port, "18080");
  EXPECT_EQ(failure.reason, "connection refused by 127.0.0.1 port " + port);
}

TEST_F(HttpEngineEnvironmentProxy, AProxyWhoseNameDoesNotResolveIsNamedAsTheProxy) {
  const ProxyVariables environment({{"http_proxy", "http://proxy.invalid:3128"}});
  const TransferFailure failure = SendFromEnvironment(origin_.Url("/where")).LastFailure();
  EXPECT_EQ(failure.kind, TransferFailureKind::kHostNotFound) << failure.reason;
  EXPECT_TRUE(failure.through_proxy);
  EXPECT_EQ(failure.proxy_host, "proxy.invalid");
  EXPECT_EQ(failure.proxy_port, "3128");
  EXPECT_EQ(failure.host, "127.0.0.1") << "the server the request was for";
  EXPECT_EQ(failure.reason, "could not resolve proxy host proxy.invalid");
}

TEST_F(HttpEngineEnvironmentProxy, AProxyWithoutPortIsNamedWithCurlsDefaultPort) {
  const ProxyVariables environment({{"http_proxy", "proxy.invalid"}});
  const TransferFailure failure = SendFromEnvironment(origin_.Url("/where")).LastFailure();
  EXPECT_TRUE(failure.through_proxy);
  EXPECT_EQ(failure.proxy_host, "proxy.invalid");
  EXPECT_EQ(failure.proxy_port, "1080");
}

TEST_F(HttpEngineEnvironmentProxy, ANamedProxysFailureIsTheProxysToo) {
  const int dead_port = testing::UnusedLoopbackPort();
  ASSERT_NE(dead_port, 0);
  HttpEngine engine;
  ASSERT_TRUE(engine.SetProxy(2, "127.0.0.1:" + std::to_string(dead_port), ""));
  ASSERT_TRUE(engine.Open("GET", kUnresolvableUrl, false));
  EXPECT_FALSE(engine.Send());
  const TransferFailure failure = engine.LastFailure();
  EXPECT_EQ(failure.kind, TransferFailureKind::kConnectionRefused);
  EXPECT_TRUE(failure.through_proxy);
  EXPECT_EQ(failure.proxy_port, std::to_string(dead_port));
}

TEST_F(HttpEngineEnvironmentProxy, AProxySettingsCredentialsStayOutOfTheReason) {
  // libcurl quotes the whole setting when it cannot use its scheme.
  const ProxyVariables environment({{"http_proxy", "ftp://user:secret@proxy.invalid:21"}});
  const TransferFailure failure = SendFromEnvironment(kUnresolvableUrl).LastFailure();
  EXPECT_TRUE(failure.through_proxy);
  EXPECT_EQ(failure.proxy_host, "proxy.invalid");
  EXPECT_EQ(failure.proxy_port, "21");
  EXPECT_EQ(failure.reason.find("secret"), std::string::npos) << failure.reason;
  EXPECT_NE(failure.reason.find("proxy.invalid"), std::string::npos) << failure.reason;
}

TEST_F(HttpEngineEnvironmentProxy, ADirectFailureIsNotTheProxys) {
  const int dead_port = testing::UnusedLoopbackPort();
  ASSERT_NE(dead_port, 0);
  // The proxy variable is there, but no_proxy sends this host direct.
  const ProxyVariables environment({{"http_proxy", proxy_.Url()}, {"no_proxy", "127.0.0.1"}});
  const TransferFailure failure =
      SendFromEnvironment("http://127.0.0.1:" + std::to_string(dead_port) + "/").LastFailure();
  EXPECT_EQ(failure.kind, TransferFailureKind::kConnectionRefused);
  EXPECT_FALSE(failure.through_proxy);
  EXPECT_TRUE(failure.proxy_host.empty());
  EXPECT_EQ(failure.port, std::to_string(dead_port));
}

}  // namespace
}  // namespace shengxia::platform
