// What the engine does with answers that would otherwise run it out of
// memory or time, lead it into clear text, or that are not HTTP at all.

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/http_engine/http_engine.h"
#include "test_support/loopback_server.h"
#include "test_support/scoped_temp_dir.h"
#include "test_support/scripted_server.h"
#include "test_support/self_signed_certificate.h"

namespace shengxia::platform {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;
using testing::ScriptedConnection;
using testing::ScriptedServer;

// 64 KiB: a body of exactly this size must arrive, and one byte more must fail. The expected
// reason spells the limit as 65536.
constexpr std::uint64_t kLimit = 64 * 1024;

// Sends a GET to `url` with `configure` applied first; the engine after it.
template <typename Configure>
HttpEngine Fetch(const std::string& url, Configure configure) {
  HttpEngine engine;
  configure(engine);
  EXPECT_TRUE(engine.Open("GET", url, false));
  // Send's result is ignored, and callers judge the outcome from LastFailure and the response of
  // the returned engine.
  engine.Send();
  return engine;
}

// A fetch with nothing configured.
HttpEngine Fetch(const std::string& url) {
  return Fetch(url, [](HttpEngine&) {});
}

// A body of `size` bytes, announced or not, in 16 KiB writes.
void SendBody(ScriptedConnection& client, std::size_t size, bool announced) {
  // Connection: close lets a body without Content-Length end when the connection closes.
  std::string head = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nConnection: close\r\n";
  if (announced) head += "Content-Length: " + std::to_string(size) + "\r\n";
  if (!client.Send(head + "\r\n")) return;
  const std::string chunk(16 * 1024, 'x');
  // The last write is cut to what remains. For 65537 bytes, four full 16 KiB writes leave 1 byte,
  // so substr(0, 1) sends only that. The loop stops early once the client no longer takes data.
  for (std::size_t sent = 0; sent < size; sent += chunk.size()) {
    if (!client.Send(std::string_view(chunk).substr(0, size - sent))) return;
  }
}

TEST(HttpEngineLimits, ABodyWithinTheSizeLimitArrivesWhole) {
  // A body of exactly the limit is tried both with and without Content-Length.
  for (const bool announced : {true, false}) {
    ScriptedServer server([announced](const std::string&, ScriptedConnection& client) {
      SendBody(client, kLimit, announced);
    });
    ASSERT_TRUE(server.Start());
    const HttpEngine engine =
        Fetch(server.Url(), [](HttpEngine& e) { e.SetMaxResponseSize(kLimit); });
    EXPECT_EQ(engine.LastFailure().kind, TransferFailureKind::kNone) << engine.LastFailure().reason;
    EXPECT_EQ(engine.ResponseBody().size(), kLimit) << "announced: " << announced;
  }
}

TEST(HttpEngineLimits, ABodyOverTheSizeLimitEndsTheTransfer) {
  struct Case {
    const char* name;
    std::size_t size;  // 0: without end
    bool announced;
  } const cases[] = {
      {"announced larger", kLimit + 1, true},
      {"larger than it said nothing about", kLimit + 1, false},
      {"a body without end", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server([&c](const std::string&, ScriptedConnection& client) {
      if (c.size > 0) {
        SendBody(client, c.size, c.announced);
        return;
      }
      // There is neither Content-Length nor Connection: close, and 64 KiB writes go on until the
      // client stops taking them, so only the size limit ends this transfer.
      client.Send("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n");
      const std::string chunk(64 * 1024, 'x');
      while (client.Send(chunk)) {
      }
    });
    ASSERT_TRUE(server.Start());
    const HttpEngine engine =
        Fetch(server.Url(), [](HttpEngine& e) { e.SetMaxResponseSize(kLimit); });
    const TransferFailure failure = engine.LastFailure();
    EXPECT_EQ(failure.kind, TransferFailureKind::kBodyTooLarge) << failure.reason;
    EXPECT_EQ(failure.size_limit, kLimit);
    EXPECT_EQ(failure.reason, "the response body is larger than the limit of 65536 bytes");
    // After the limit is passed no part of the body is kept, whether read as a copy or through the
    // shared pointer.
    EXPECT_TRUE(engine.ResponseBody().empty());
    EXPECT_EQ(engine.SharedResponseBody(), nullptr);
  }
}

TEST(HttpEngineLimits, ADrippingAnswerRunsOutOfTheTotalTime) {
  // One byte every 100 ms keeps the idle limit from ever running out.
  ScriptedServer server([](const std::string&, ScriptedConnection& client) {
    if (!client.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")) return;
    // One byte, then a 100 ms pause, until a send or pause fails. At that pace 100000 bytes would
    // take about 10000 s, so the 300 ms idle limit never runs out and the 700 ms total does.
    while (client.Send("x") && client.Pause(100ms)) {
    }
  });
  ASSERT_TRUE(server.Start());
  const HttpEngine engine = Fetch(server.Url(), [](HttpEngine& e) {
    // The fourth argument, 300, is the idle limit that a byte every 100 ms keeps resetting.
    e.SetTimeouts(0, 5000, 5000, 300);
    e.SetTotalTimeout(700);
  });
  const TransferFailure failure = engine.LastFailure();
  EXPECT_EQ(failure.kind, TransferFailureKind::kTimedOut) << failure.reason;
  EXPECT_EQ(failure.time_limit_kind, TimeLimitKind::kTotal);
  EXPECT_EQ(failure.time_limit, 700ms);
  EXPECT_EQ(failure.reason, "the request took longer than its limit of 700 ms in all");
}

TEST(HttpEngineLimits, TheIdleLimitIsNamedAsSuch) {
  ScriptedServer server([](const std::string&, ScriptedConnection& client) {
    // Announces 10 bytes, sends 1, then stays silent for 5 s, so the 300 ms idle limit runs out
    // long before the 10000 ms total.
    client.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nx");
    client.Pause(5s);
  });
  ASSERT_TRUE(server.Start());
  const HttpEngine engine = Fetch(server.Url(), [](HttpEngine& e) {
    e.SetTimeouts(0, 5000, 5000, 300);
    e.SetTotalTimeout(10000);
  });
  EXPECT_EQ(engine.LastFailure().kind, TransferFailureKind::kTimedOut);
  EXPECT_EQ(engine.LastFailure().time_limit_kind, TimeLimitKind::kIdle);
  EXPECT_EQ(engine.LastFailure().time_limit, 300ms);
}

TEST(HttpEngineLimits, SettingsAreChecked) {
  HttpEngine engine;
  // A negative total is refused; zero is accepted for both settings.
  EXPECT_FALSE(engine.SetTotalTimeout(-1));
  EXPECT_TRUE(engine.SetTotalTimeout(0));
  EXPECT_TRUE(engine.SetMaxResponseSize(0));
}

TEST(HttpEngineLimits, AnAnswerThatIsNotHttpIsNamed) {
  ScriptedServer server([](const std::string&, ScriptedConnection& client) {
    // A greeting line of another protocol where an HTTP status line belongs.
    client.Send("SSH-2.0-OpenSSH_9.2p1\r\n");
  });
  ASSERT_TRUE(server.Start());
  const TransferFailure failure = Fetch(server.Url()).LastFailure();
  EXPECT_EQ(failure.kind, TransferFailureKind::kNotHttp) << failure.reason;
  EXPECT_EQ(failure.host, "127.0.0.1");
  EXPECT_EQ(failure.port, std::to_string(server.port()));
  EXPECT_NE(failure.reason.find("not HTTP"), std::string::npos) << failure.reason;
}

TEST(HttpEngineLimits, OversizedHeadersAreNamed) {
  struct Case {
    const char* name;
    std::string head;
  } const cases[] = {
      {"one line too long", "X-Long: " + std::string(200 * 1024, 'a') + "\r\n"},
      {"too many lines", [] {
         std::string lines;
         // Each line is about 20 bytes, short on its own, but 20000 of them come to roughly 400
         // KB.
         for (int i = 0; i < 20000; ++i) lines += "X-" + std::to_string(i) + ": aaaaaaaaaa\r\n";
         return lines;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server([&c](const std::string&, ScriptedConnection& client) {
      // Content-Length: 0 would make the response complete at once if its headers were accepted.
      client.Send("HTTP/1.1 200 OK\r\n" + c.head + "Content-Length: 0\r\n\r\n");
    });
    ASSERT_TRUE(server.Start());
    const TransferFailure failure = Fetch(server.Url()).LastFailure();
    EXPECT_EQ(failure.kind, TransferFailureKind::kHeadersTooLarge) << failure.reason;
  }
}

TEST(HttpEngineLimits, AnHttpsRequestIsNeverRedirectedToPlainHttp) {
  LoopbackServer plain;
  int plain_requests = 0;
  plain.server().Get("/clear", [&](const httplib::Request&, httplib::Response& response) {
    ++plain_requests;
    response.set_content("audio", "audio/mpeg");
  });
  ASSERT_TRUE(plain.Start());
  testing::ScopedTempDir temp;
  const auto files = testing::WriteSelfSignedCertificate(temp.path());
  ASSERT_TRUE(files.has_value());
  LoopbackServer secure(files->certificate, files->private_key);
  secure.server().Get("/tts", [&](const httplib::Request&, httplib::Response& response) {
    response.set_header("Set-Cookie", "session=secret");
    // The redirect goes from https to plain http and carries a cookie that must not travel in
    // clear text.
    response.set_redirect(plain.Url("/clear"));
  });
  secure.server().Get("/secure", [&](const httplib::Request&, httplib::Response& response) {
    // This route redirects from https to https on the same server, which must be followed.
    response.set_redirect(secure.Url("/landed"));
  });
  secure.server().Get("/landed", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("fine", "text/plain");
  });
  ASSERT_TRUE(secure.Start());
  // Lets the self-signed certificate through, so that only the redirect decides the outcome.
  const auto trust_all = [](HttpEngine& e) {
    e.SetOption(http_option::kSslErrorIgnoreFlags, ssl_ignore::kAll);
  };

  const HttpEngine refused = Fetch(secure.Url("/tts"), trust_all);
  const TransferFailure failure = refused.LastFailure();
  EXPECT_EQ(failure.kind, TransferFailureKind::kInsecureRedirect) << failure.reason;
  // The failure names the port of the plain server that was refused.
  EXPECT_EQ(failure.port, std::to_string(plain.port()));
  EXPECT_EQ(plain_requests, 0) << "nothing went out in clear text";

  const HttpEngine kept = Fetch(secure.Url("/secure"), trust_all);
  EXPECT_EQ(kept.LastFailure().kind, TransferFailureKind::kNone) << kept.LastFailure().reason;
  EXPECT_EQ(kept.ResponseText(), "fine") << "https to https is followed";
}

TEST(HttpEngineLimits, CookiesSetByOneHostNeverGoToAnother) {
  // This marker tells "no request arrived" apart from a request without a Cookie header, for which
  // get_header_value gives an empty string.
  std::string cookies_seen = "<no request>";
  LoopbackServer other;
  other.server().Get("/", [&](const httplib::Request& request, httplib::Response& response) {
    cookies_seen = request.get_header_value("Cookie");
    response.set_content("ok", "text/plain");
  });
  ASSERT_TRUE(other.Start());
  LoopbackServer first;
  const std::string elsewhere = "http://localhost:" + std::to_string(other.port()) + "/";
  first.server().Get("/", [&](const httplib::Request&, httplib::Response& response) {
    response.set_header("Set-Cookie", "session=secret");
    response.set_redirect(elsewhere);
  });
  first.server().Get("/claim", [&](const httplib::Request&, httplib::Response& response) {
    // A cookie claimed for a host other than the one setting it.
    response.set_header("Set-Cookie", "session=secret; Domain=localhost");
    response.set_redirect(elsewhere);
  });
  ASSERT_TRUE(first.Start());

  for (const char* path : {"/", "/claim"}) {
    SCOPED_TRACE(path);
    cookies_seen = "<no request>";
    HttpEngine engine;
    ASSERT_TRUE(engine.Open("GET", first.Url(path), false));
    engine.Send();
    // Both redirects are followed to the other server.
    EXPECT_EQ(engine.ResponseText(), "ok");
    // An empty value means the request arrived with no Cookie header.
    EXPECT_EQ(cookies_seen, "");
  }
}

}  // namespace
}  // namespace shengxia::platform
