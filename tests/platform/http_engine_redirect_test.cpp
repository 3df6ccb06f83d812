#include "platform/http_engine/http_engine.h"

#include <string>

#include <gtest/gtest.h>
#include <httplib.h>

#include "http_engine_testing.h"
#include "test_support/loopback_server.h"

namespace shengxia::platform {
namespace {

using testing::LoopbackServer;
using testing_http::ToText;

// /hop1 -302-> /hop2 -301-> /final, each hop with headers of its own.
class RedirectChain : public ::testing::Test {
 protected:
  void SetUp() override {
    httplib::Server& s = server_.server();
    s.Get("/hop1", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Hop", "1");
      res.set_redirect("/hop2", 302);
    });
    s.Get("/hop2", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Hop", "2");
      res.set_redirect("/final", 301);
    });
    s.Get("/final", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Final", "yes");
      res.set_content("arrived", "text/plain");
    });
    ASSERT_TRUE(server_.Start());
  }

  LoopbackServer server_;
};

TEST_F(RedirectChain, IsFollowedAndOnlyTheFinalResponseIsDescribed) {
  HttpEngine engine;
  ASSERT_TRUE(engine.Open("GET", server_.Url("/hop1"), false));
  ASSERT_TRUE(engine.Send()) << LastHttpEngineError();
  EXPECT_EQ(engine.Status(), 200);
  EXPECT_EQ(engine.StatusText(), "OK");
  EXPECT_EQ(ToText(engine.ResponseBody()), "arrived");
  EXPECT_EQ(engine.GetResponseHeader("X-Final"), "yes");
  EXPECT_EQ(engine.GetResponseHeader("X-Hop"), "");
  EXPECT_EQ(engine.GetResponseHeader("Location"), "");

  const std::string all = engine.GetAllResponseHeaders();
  EXPECT_EQ(all.find("HTTP/"), std::string::npos) << all;
  EXPECT_EQ(all.find("X-Hop"), std::string::npos) << all;
  EXPECT_EQ(all.find("Location"), std::string::npos) << all;
  EXPECT_NE(all.find("X-Final: yes\r\n"), std::string::npos) << all;
}

TEST_F(RedirectChain, IsNotFollowedWithRedirectsDisabled) {
  HttpEngine engine;
  ASSERT_TRUE(engine.SetOption(http_option::kEnableRedirects, false));
  ASSERT_TRUE(engine.Open("GET", server_.Url("/hop1"), false));
  ASSERT_TRUE(engine.Send()) << LastHttpEngineError();
  EXPECT_EQ(engine.Status(), 302);
  EXPECT_EQ(engine.StatusText(), "Found");
  EXPECT_EQ(engine.GetResponseHeader("Location"), "/hop2");
  EXPECT_EQ(engine.GetResponseHeader("X-Hop"), "1");
}

TEST_F(RedirectChain, LongerThanTheLimitFails) {
  HttpEngine engine;
  ASSERT_TRUE(engine.SetOption(http_option::kMaxAutomaticRedirects, 1));
  ASSERT_TRUE(engine.Open("GET", server_.Url("/hop1"), false));
  EXPECT_FALSE(engine.Send());
  EXPECT_NE(LastHttpEngineError().find("redirect"), std::string::npos) << LastHttpEngineError();
  EXPECT_EQ(engine.Status(), 0);
  EXPECT_TRUE(engine.ResponseBody().empty());

  ASSERT_TRUE(engine.SetOption(http_option::kMaxAutomaticRedirects, 2));
  ASSERT_TRUE(engine.Open("GET", server_.Url("/hop1"), false));
  EXPECT_TRUE(engine.Send()) << "two hops are within a limit of two: " << LastHttpEngineError();
}

TEST(HttpEngineCookies, AreKeptAcrossRedirectsAndLaterRequestsOfOneEngineOnly) {
  LoopbackServer server;
  server.server().Get("/login", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "session=abc; Path=/");
    res.set_redirect("/whoami", 302);
  });
  server.server().Get("/whoami", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("cookie=" + req.get_header_value("Cookie"), "text/plain");
  });
  ASSERT_TRUE(server.Start());

  HttpEngine engine;
  ASSERT_TRUE(engine.Open("GET", server.Url("/login"), false));
  ASSERT_TRUE(engine.Send()) << LastHttpEngineError();
  EXPECT_EQ(ToText(engine.ResponseBody()), "cookie=session=abc") << "sent on the redirect";

  ASSERT_TRUE(engine.Open("GET", server.Url("/whoami"), false));
  ASSERT_TRUE(engine.Send()) << LastHttpEngineError();
  EXPECT_EQ(ToText(engine.ResponseBody()), "cookie=session=abc") << "sent on a later request";

  HttpEngine stranger;
  ASSERT_TRUE(stranger.Open("GET", server.Url("/whoami"), false));
  ASSERT_TRUE(stranger.Send()) << LastHttpEngineError();
  EXPECT_EQ(ToText(stranger.ResponseBody()), "cookie=") << "another engine has its own cookies";
}

TEST(HttpEngineCookies, ACallersCookieHeaderIsTheOnlyOneAndKeptCookiesStayUpToDate) {
  LoopbackServer server;
  httplib::Server& s = server.server();
  s.Get("/set/(\\w+)/(\\w+)", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Set-Cookie", std::string(req.matches[1]) + "=" + std::string(req.matches[2]) +
                                     "; Path=/");
  });
  // Removes the cookie and redirects, so that the removal is followed by
  // another request within one transfer.
  s.Get("/remove/(\\w+)", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Set-Cookie",
                   std::string(req.matches[1]) + "=; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT");
    res.set_redirect("/echo", 302);
  });
  s.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
    std::string seen;
    for (std::size_t i = 0; i < req.get_header_value_count("Cookie"); ++i) {
      seen += "[" + req.get_header_value("Cookie", i) + "]";
    }
    res.set_content(seen, "text/plain");
  });
  ASSERT_TRUE(server.Start());

  HttpEngine engine;
  const auto get = [&](const std::string& path, const char* cookie_header) {
    EXPECT_TRUE(engine.Open("GET", server.Url(path), false));
    if (cookie_header != nullptr) {
      EXPECT_TRUE(engine.SetRequestHeader("Cookie", cookie_header));
    }
    EXPECT_TRUE(engine.Send()) << path << ": " << LastHttpEngineError();
    return ToText(engine.ResponseBody());
  };

  get("/set/a/1", nullptr);
  EXPECT_EQ(get("/echo", nullptr), "[a=1]");
  EXPECT_EQ(get("/echo", "mine=1; other=2"), "[mine=1; other=2]") << "one header, the caller's";

  // Responses to requests with the caller's header still update the kept cookies.
  get("/set/b/2", "mine=1");
  get("/set/a/changed", "mine=1");
  const std::string kept = get("/echo", nullptr);
  EXPECT_TRUE(kept == "[a=changed; b=2]" || kept == "[b=2; a=changed]") << kept;
  EXPECT_EQ(get("/remove/a", "mine=1"), "[mine=1]");
  EXPECT_EQ(get("/echo", nullptr), "[b=2]");
  get("/remove/b", nullptr);
  EXPECT_EQ(get("/echo", nullptr), "") << "the engine's own removal";
}

}  // namespace
}  // namespace shengxia::platform
