// HttpRequest against real servers on 127.0.0.1.

#include "http/http_request.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cookie_store/cookie_store.h"
#include "platform/text/cp936_codec.h"
#include "test_support/forwarding_proxy.h"
#include "test_support/loopback_server.h"
#include "test_support/scoped_temp_dir.h"
#include "test_support/self_signed_certificate.h"
#include "test_support/silent_listener.h"

namespace shengxia::http {
namespace {

using testing::LoopbackServer;

// Every test starts from the state after Initialize and Reset. The TLS test shows that this state
// accepts a self-signed certificate.
HttpRequest NewRequest() {
  HttpRequest request;
  request.Initialize();
  request.Reset();
  return request;
}

// Echoes the request headers that matter here as the body.
void EchoHeaders(const httplib::Request& request, httplib::Response& response) {
  std::string body;
  // Only these five headers, in this fixed order, one name=value line each. Absent headers are
  // left out, so an empty body means none of them was sent.
  for (const char* name : {"User-Agent", "Accept-Language", "Content-Type", "Cookie", "X-Custom"}) {
    if (request.has_header(name)) body += std::string(name) + "=" + request.get_header_value(name) + "\n";
  }
  response.set_content(body, "text/plain");
}

class HttpRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    httplib::Server& s = server_.server();
    s.Get("/audio", [](const httplib::Request&, httplib::Response& response) {
      // Six bytes with a NUL at index 3. The explicit length keeps the bytes after it, and the
      // text read stops at that NUL and gives "ID3".
      response.set_content(std::string("ID3\0\x01\x02", 6), "audio/mpeg");
    });
    s.Get("/error", [](const httplib::Request&, httplib::Response& response) {
      response.status = 400;
      // A UTF-8 JSON body, which the workflow test expects ResponseText to return converted to
      // CP936.
      response.set_content("{\"message\":\"生成错误\"}", "application/json; charset=utf-8");
    });
    s.Get("/headers", EchoHeaders);
    s.Post("/headers", EchoHeaders);
    s.Get("/set-cookies", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("Set-Cookie", "a=1; path=/");
      // Two cookies under differently cased header names, both of which are expected to be read.
      response.set_header("set-cookie", "b=2");
      response.set_content("ok", "text/plain");
    });
    s.Get("/delete-a", [](const httplib::Request&, httplib::Response& response) {
      // Expected results: with existing cookies kept, a stays and d is added. Otherwise a=deleted
      // removes a, while c=deleted and d=Removed are handled as the cookie tests assert.
      response.set_header("Set-Cookie", "a=deleted");
      response.set_header("Set-Cookie", "c=deleted");
      response.set_header("Set-Cookie", "d=Removed");
      response.set_content("ok", "text/plain");
    });
    s.Get("/empty-a", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("Set-Cookie", "a=");
      response.set_content("ok", "text/plain");
    });
    s.Get("/lang", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("Set-Cookie", "lang=zh; path=/");
      response.set_content("ok", "text/plain");
    });
    // /hop/N redirects to /hop/N+1 (with a cookie per hop) up to /hop/30.
    s.Get(R"(/hop/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
      // The hop number comes from the path, and each hop sets a cookie named after it, so the
      // cookies show how far a request followed.
      const int hop = std::stoi(request.matches[1]);
      response.set_header("Set-Cookie", "hop" + std::to_string(hop) + "=" + std::to_string(hop));
      // Hops up to 29 redirect to the next hop, and hop 30 answers 200.
      if (hop < 30) {
        response.status = 302;
        response.set_header("Location", "/hop/" + std::to_string(hop + 1));
      }
      response.set_content("hop " + std::to_string(hop), "text/plain");
    });
    s.Get("/relative/start", [](const httplib::Request&, httplib::Response& response) {
      response.status = 302;
      // The spaces around the relative Location are expected to be trimmed, and the result
      // resolves against /relative/start to /relative/next.
      response.set_header("Location", "  next  ");
    });
    s.Get("/relative/next", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("arrived", "text/plain");
    });
    s.Get("/", [](const httplib::Request&, httplib::Response& response) {
      response.status = 302;
      // The root redirects relatively, which the bare-URL test resolves against a URL with no
      // path.
      response.set_header("Location", "next");
    });
    s.Get("/absolute-path", [](const httplib::Request&, httplib::Response& response) {
      response.status = 301;
      response.set_header("Location", "/relative/next");
    });
    ASSERT_TRUE(server_.Start());
  }

  LoopbackServer server_;
};

// Reuses one object for several Open and Send rounds. The second Open must clear the first
// response's status and headers.
TEST_F(HttpRequestTest, RunsTheWorkflowSequence) {
  HttpRequest request = NewRequest();
  request.SetAutoHeaders(false);
  request.Open("GET", server_.Url("/audio"));
  EXPECT_TRUE(request.Send());
  EXPECT_EQ(request.Status(), 200);
  EXPECT_EQ(request.ResponseHeader("Content-Type"), "audio/mpeg");
  EXPECT_EQ(request.ResponseBody(), platform::Bytes({'I', 'D', '3', 0, 1, 2}));
  EXPECT_EQ(request.ResponseBodyAsText(), "ID3");
  // LastComError is read through the class, not an instance. It must be empty after a successful
  // exchange.
  EXPECT_EQ(HttpRequest::LastComError(), "");

  request.Open("GET", server_.Url("/error"));
  request.Send();
  EXPECT_EQ(request.Status(), 400);
  // Only checks that the old Content-Type does not carry over. Looking it up with a lowercase name
  // is covered elsewhere.
  EXPECT_NE(request.ResponseHeader("content-type"), "audio/mpeg");
  EXPECT_EQ(request.ResponseTextUtf8(), platform::Utf8ToCp936("{\"message\":\"生成错误\"}"));
  EXPECT_EQ(request.ResponseText(), platform::Utf8ToCp936("{\"message\":\"生成错误\"}"));
  // A header missing from the response reads as an empty string, not as an error.
  EXPECT_EQ(request.ResponseHeader("X-Missing"), "");
}

TEST_F(HttpRequestTest, AddsDefaultHeadersOnlyWhenAsked) {
  struct Case {
    bool auto_headers;
    std::string method;
    std::optional<std::string> body;
    std::string expected;
  } const cases[] = {
      {true, "GET", std::nullopt,
       "User-Agent=Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.2)\nAccept-Language=zh-cn\n"},
      {true, "POST", "",
       "User-Agent=Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.2)\nAccept-Language=zh-cn\n"
       "Content-Type=application/x-www-form-urlencoded\n"},
      {false, "GET", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    HttpRequest request = NewRequest();
    request.SetAutoHeaders(c.auto_headers);
    request.Open(c.method, server_.Url("/headers"));
    // Send with an argument sends a body, even an empty one. The POST case shows that auto headers
    // then add the form Content-Type.
    c.body ? request.Send(*c.body) : request.Send();
    EXPECT_EQ(request.ResponseBodyAsText(), c.expected) << c.method;
  }

  HttpRequest request = NewRequest();
  request.Open("GET", server_.Url("/headers"));
  // A differently cased name replaces the automatic User-Agent rather than adding a second one,
  // and Accept-Language stays.
  request.SetHeader("user-AGENT", "mine");
  request.SetHeader("X-Custom", "1");
  request.Send();
  EXPECT_EQ(request.ResponseBodyAsText(), "User-Agent=mine\nAccept-Language=zh-cn\nX-Custom=1\n");
}

TEST_F(HttpRequestTest, RefusesHeadersThatWouldSplitTheRequest) {
  HttpRequest request = NewRequest();
  request.SetAutoHeaders(false);
  request.Open("GET", server_.Url("/headers"));
  // A value holding CR LF must set LastComError and be dropped. With auto headers off, the echoed
  // body is then empty, with neither the custom header nor the injected one.
  request.SetHeader("X-Custom", "1\r\nX-Injected: yes");
  EXPECT_FALSE(HttpRequest::LastComError().empty());
  request.Send();
  EXPECT_EQ(request.ResponseBodyAsText(), "");
}

TEST_F(HttpRequestTest, CookieModeOneKeepsItsOwnStore) {
  HttpRequest request = NewRequest();
  // Mode 1 keeps cookies in this object. cookie_text has a leading "; " and a "; " after each
  // cookie, so an empty store reads "; ".
  request.SetCookieMode(1);
  request.Open("GET", server_.Url("/set-cookies"));
  request.Send();
  EXPECT_EQ(request.cookie_text(), "; a=1; b=2; ");
  EXPECT_EQ(request.ResponseCookies(), "a=1; b=2");

  request.Open("GET", server_.Url("/headers"));
  request.Send();
  EXPECT_NE(request.ResponseBodyAsText().find("Cookie=a=1; b=2\n"), std::string::npos)
      << request.ResponseBodyAsText();

  request.Open("GET", server_.Url("/delete-a"));
  // A second argument of true keeps existing cookies over the response's, so a stays 1. Without
  // it, on the next send, a=deleted removes a.
  request.Send(std::nullopt, true);
  EXPECT_EQ(request.cookie_text(), "; a=1; b=2; d=Removed; ") << "kept: existing cookies win";
  request.Open("GET", server_.Url("/delete-a"));
  request.Send();
  EXPECT_EQ(request.cookie_text(), "; b=2; d=Removed; ") << "c=deleted is never added";

  // Sets the store to a=1. An empty value then loses to it when existing cookies win, and replaces
  // it with an empty a otherwise.
  request.Cookies("a=1");
  request.Open("GET", server_.Url("/empty-a"));
  request.Send(std::nullopt, true);
  EXPECT_EQ(request.Cookie("a"), "1");
  request.Open("GET", server_.Url("/empty-a"));
  request.Send();
  EXPECT_EQ(request.cookie_text(), "; a=; ");

  request.Open("GET", server_.Url("/lang"));
  request.Send();
  EXPECT_EQ(request.ResponseCookie("lang"), "zh");
  // The name is matched without regard to letter case.
  EXPECT_EQ(request.ResponseCookie("LANG"), "zh") << "letter case is ignored";
  EXPECT_EQ(request.ResponseCookie("none"), "");
}

TEST_F(HttpRequestTest, CookieModeTwoUsesTheSystemStore) {
  // Mode 2 uses the process-wide platform cookie store that both objects share. It is cleared
  // before and after so no other test sees these cookies.
  platform::cookie_store::Clear();
  HttpRequest first = NewRequest();
  first.SetCookieMode(2);
  first.Open("GET", server_.Url("/set-cookies"));
  first.Send();

  HttpRequest second = NewRequest();
  second.SetCookieMode(2);
  second.SetAutoHeaders(false);
  second.Open("GET", server_.Url("/headers"));
  second.Send();
  EXPECT_EQ(second.ResponseBodyAsText(), "Cookie=a=1; b=2\n");

  second.Open("GET", server_.Url("/delete-a"));
  second.Send();
  // In mode 2, a Cookie header set on the request is written into the shared store too, so e=5
  // appears next to the cookies left by /delete-a.
  second.SetHeader("cookie", "e=5");
  EXPECT_EQ(platform::cookie_store::Get(server_.Url("/")), "b=2; d=Removed; e=5");
  platform::cookie_store::Clear();
}

TEST_F(HttpRequestTest, FollowsTwentyRedirectsAndStopsAtTheTwentyFirst) {
  HttpRequest request = NewRequest();
  request.SetCookieMode(1);
  request.Open("GET", server_.Url("/hop/1"));
  request.Send();
  // From /hop/1, twenty redirects reach /hop/21. Its 302 becomes the final response, so hop 22 is
  // never requested and redirect_count is back to 0 afterwards.
  EXPECT_EQ(request.Status(), 302) << "the 21st redirect response is the final one";
  EXPECT_EQ(request.ResponseBodyAsText(), "hop 21");
  EXPECT_EQ(request.redirect_count(), 0);
  EXPECT_EQ(request.Cookie("hop1"), "1");
  EXPECT_EQ(request.Cookie("hop21"), "21") << "every hop's cookies were read";
  EXPECT_EQ(request.Cookie("hop22"), "");

  request.Open("GET", server_.Url("/hop/25"));
  // From /hop/25, five redirects end at the 200 of /hop/30, and url() reports where the request
  // ended.
  request.Send();
  EXPECT_EQ(request.Status(), 200);
  EXPECT_EQ(request.ResponseBodyAsText(), "hop 30");
  EXPECT_EQ(request.url(), server_.Url("/hop/30"));
}

TEST_F(HttpRequestTest, ResolvesRelativeAndAbsoluteLocations) {
  HttpRequest request = NewRequest();
  request.SetCookieMode(1);
  // With redirects not followed, RedirectUrl(false) gives the trimmed Location as sent, and
  // RedirectUrl(true) resolves it against the request URL.
  request.SetFollowRedirects(false);
  request.Open("GET", server_.Url("/relative/start"));
  request.Send();
  EXPECT_EQ(request.RedirectUrl(false), "next");
  EXPECT_EQ(request.RedirectUrl(true), server_.Url("/relative/next"));
  request.Open("GET", server_.Url("/hop/3"));
  request.Send();
  // An absolute path keeps the scheme, host and port of the request.
  EXPECT_EQ(request.RedirectUrl(true),
            "http://127.0.0.1:" + std::to_string(server_.port()) + "/hop/4");

  request.SetFollowRedirects(true);
  // Cookie mode 1 is set again before the same relative redirect is followed this time.
  request.SetCookieMode(1);
  request.Open("GET", server_.Url("/relative/start"));
  request.Send();
  EXPECT_EQ(request.ResponseBodyAsText(), "arrived");
}

TEST_F(HttpRequestTest, ResolvesLocationsInModeZeroAndWithoutAPath) {
  HttpRequest request = NewRequest();
  // No SetCookieMode call, so this runs in the default mode 0.
  request.SetFollowRedirects(false);
  request.Open("GET", server_.Url("/absolute-path"));
  request.Send();
  EXPECT_EQ(request.Status(), 301);
  EXPECT_EQ(request.RedirectUrl(true), server_.Url("/relative/next"));

  // A URL with nothing after its host: a relative location is taken from
  // the host's root, not glued to the scheme.
  const std::string bare = "http://127.0.0.1:" + std::to_string(server_.port());
  request.Open("GET", bare);
  request.Send();
  // With no path, "next" must become bare + "/next", not be glued to the port.
  EXPECT_EQ(request.RedirectUrl(true), bare + "/next");
}

TEST_F(HttpRequestTest, ModeZeroLeavesRedirectsToTheEngine) {
  HttpRequest request = NewRequest();
  request.Open("GET", server_.Url("/hop/25"));
  request.Send();
  EXPECT_EQ(request.Status(), 200);
  EXPECT_EQ(request.ResponseBodyAsText(), "hop 30");
  // In mode 0 the hop cookies stay out of this object's own store, which reads as just the "; "
  // prefix.
  EXPECT_EQ(request.cookie_text(), "; ") << "mode 0 keeps no own cookies";
}

TEST_F(HttpRequestTest, RunsRequestsOnSeveralThreadsAtOnce) {
  std::atomic<int> audio{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each thread builds its own request objects, and only the atomic counter is shared. Four
    // threads of ten requests must give 4 × 10 = 40 full audio responses.
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        HttpRequest request = NewRequest();
        request.SetAutoHeaders(false);
        request.Open("GET", server_.Url("/audio"));
        request.Send();
        if (request.ResponseHeader("Content-Type") == "audio/mpeg" &&
            request.ResponseBody().size() == 6) {
          ++audio;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(audio.load(), 40);
}

TEST(HttpRequestFailures, ConnectionRefusedGivesEmptyResultsAndAReason) {
  const int port = testing::UnusedLoopbackPort();
  // 0 means no free port was found, so the test cannot run.
  ASSERT_NE(port, 0);
  HttpRequest request = NewRequest();
  request.SetAutoHeaders(false);
  request.Open("GET", "http://127.0.0.1:" + std::to_string(port) + "/x");
  // Send returns true even when the connection is refused. The failure shows only in LastComError
  // and in status 0 with an empty body and headers.
  EXPECT_TRUE(request.Send());
  EXPECT_FALSE(HttpRequest::LastComError().empty());
  EXPECT_EQ(request.Status(), 0);
  EXPECT_TRUE(request.ResponseBody().empty());
  EXPECT_EQ(request.ResponseHeader("Content-Type"), "");
  EXPECT_EQ(request.ResponseTextUtf8(), "");
}

TEST(HttpRequestFailures, ASilentServerTimesOut) {
  testing::SilentListener silent;
  ASSERT_TRUE(silent.listening());
  HttpRequest request = NewRequest();
  // The silent listener accepts connections but never answers, so the last two timeouts of 300 ms
  // must end the request well under 5 s.
  request.SetTimeouts(1000, 1000, 300, 300);
  request.Open("GET", "http://127.0.0.1:" + std::to_string(silent.port()) + "/");
  const auto start = std::chrono::steady_clock::now();
  request.Send();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(request.Status(), 0);
  EXPECT_FALSE(HttpRequest::LastComError().empty());
}

TEST(HttpRequestTls, IgnoresCertificateErrorsAfterResetOnly) {
  testing::ScopedTempDir folder;
  const auto files = testing::WriteSelfSignedCertificate(folder.path());
  ASSERT_TRUE(files.has_value());
  LoopbackServer server(files->certificate, files->private_key);
  server.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("secure", "text/plain");
  });
  ASSERT_TRUE(server.Start());

  HttpRequest request = NewRequest();
  request.Open("GET", server.Url("/"));
  request.Send();
  EXPECT_EQ(request.ResponseBodyAsText(), "secure");

  // With certificate errors no longer ignored, the self-signed certificate must fail the request,
  // leaving status 0 and an error text.
  request.SetIgnoreCertificateErrors(false);
  request.Open("GET", server.Url("/"));
  request.Send();
  EXPECT_EQ(request.Status(), 0);
  EXPECT_EQ(request.ResponseBodyAsText(), "");
  EXPECT_FALSE(HttpRequest::LastComError().empty());
}

// Following redirects itself (cookie modes 1 and 2), the object keeps an
// encrypted chain encrypted: the redirect to clear text stays the final
// response, and its cookies never leave in clear text.
TEST(HttpRequestTls, NeverFollowsARedirectFromHttpsToHttp) {
  LoopbackServer plain;
  std::atomic<int> plain_requests{0};
  plain.server().Get("/", [&](const httplib::Request&, httplib::Response& response) {
    ++plain_requests;
    response.set_content("clear", "text/plain");
  });
  ASSERT_TRUE(plain.Start());
  testing::ScopedTempDir folder;
  const auto files = testing::WriteSelfSignedCertificate(folder.path());
  ASSERT_TRUE(files.has_value());
  LoopbackServer secure(files->certificate, files->private_key);
  secure.server().Get("/", [&](const httplib::Request&, httplib::Response& response) {
    response.set_header("Set-Cookie", "session=secret");
    response.set_redirect(plain.Url("/"));
  });
  ASSERT_TRUE(secure.Start());

  // For each mode in the loop, the redirect to clear text must be returned as the final response
  // rather than followed.
  for (const std::int32_t mode : {0, 1}) {
    HttpRequest request = NewRequest();
    request.SetCookieMode(mode);
    request.Open("GET", secure.Url("/"));
    request.Send();
    EXPECT_NE(request.ResponseBodyAsText(), "clear") << "mode " << mode;
    EXPECT_EQ(request.redirect_count(), 0) << "mode " << mode;
  }
  // The plain server must not have been contacted at all, so the session cookie never went out in
  // clear text.
  EXPECT_EQ(plain_requests, 0);
}

TEST(HttpRequestProxy, HandsPendingCredentialsOverOnce) {
  LoopbackServer origin;
  origin.server().Get("/via", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("through the proxy", "text/plain");
  });
  ASSERT_TRUE(origin.Start());
  testing::ForwardingProxy proxy;
  proxy.RequireCredentials("user", "secret");
  ASSERT_TRUE(proxy.Start());

  HttpRequest without = NewRequest();
  without.SetProxy(proxy.HostAndPort(), "", "");
  without.Open("GET", origin.Url("/via"));
  without.Send();
  // Without credentials the proxy answers 407 itself.
  EXPECT_EQ(without.Status(), 407);

  HttpRequest request = NewRequest();
  request.SetProxy(proxy.HostAndPort(), "user", "secret");
  // Credentials given to SetProxy stay pending until the first Send hands them over.
  EXPECT_TRUE(request.proxy_credentials_pending());
  request.Open("GET", origin.Url("/via"));
  request.Send();
  EXPECT_FALSE(request.proxy_credentials_pending());
  EXPECT_EQ(request.ResponseBodyAsText(), "through the proxy");
  request.Open("GET", origin.Url("/via"));
  request.Send();
  EXPECT_EQ(request.ResponseBodyAsText(), "through the proxy") << "credentials stay with the engine";
  // The two authenticated requests are forwarded and the refused one is not, so the count is 2.
  EXPECT_EQ(proxy.forwarded(), 2);
}

}  // namespace
}  // namespace shengxia::http
