/*
 * Checks how HttpEngine reports transfers that fail: refused connections, time-outs, bodies cut
 * short, unknown hosts, redirect loops, strings that are not URLs, aborted asynchronous requests
 * and rejected TLS certificates. Each case checks LastHttpEngineError for the message, LastFailure
 * for the kind and its details, and ExpectEmptyResponse to confirm that nothing of a failed
 * response can be read. LoopbackServer gives real answers, SilentListener gives a port where
 * nobody answers, and UnusedLoopbackPort gives a port with no listener. The TLS fixture writes a
 * self-signed certificate into a temporary directory for each test and starts its servers with it.
 */
#include "platform/http_engine/http_engine.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "http_engine_testing.h"
#include "test_support/loopback_server.h"
#include "test_support/scoped_temp_dir.h"
#include "test_support/scoped_environment.h"
#include "test_support/self_signed_certificate.h"
#include "test_support/silent_listener.h"
#include "test_support/test_authority.h"

namespace shengxia::platform {
namespace {

using testing::LoopbackServer;
using testing::SilentListener;
using testing::UnusedLoopbackPort;
using testing_http::Stopwatch;
using testing_http::ToText;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every response accessor must give its empty value, as on an engine that has received nothing.
void ExpectEmptyResponse(const HttpEngine& engine) {
  EXPECT_EQ(engine.Status(), 0);
  EXPECT_EQ(engine.StatusText(), "");
  EXPECT_EQ(engine.GetAllResponseHeaders(), "");
  EXPECT_TRUE(engine.ResponseBody().empty());
  EXPECT_EQ(engine.ResponseText(), "");
  EXPECT_EQ(engine.GetResponseStream().size(), 0u);
}

TEST(HttpEngineFailure, ConnectionRefusedIsNamedAndLeavesAnEmptyResponse) {
  // Declared before the engine, so that the engine's kept-alive connection
  // is gone when the server stops.
  LoopbackServer server;
  server.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("up", "text/plain");
  });
  ASSERT_TRUE(server.Start());

  // A loopback port with no listener, so connecting is refused; 0 means no such port was found.
  const int port = UnusedLoopbackPort();
  ASSERT_NE(port, 0);
  HttpEngine engine;
  ASSERT_TRUE(engine.Open("GET", "http://127.0.0.1:" + std::to_string(port) + "/", false));
  EXPECT_FALSE(engine.Send());
  const std::string reason = LastHttpEngineError();
  // The message names the host and port, and LastFailure carries the same text in its reason.
  EXPECT_EQ(reason, "connection refused by 127.0.0.1 port " + std::to_string(port));
  const TransferFailure failure = engine.LastFailure();
  EXPECT_EQ(failure.kind, TransferFailureKind::kConnectionRefused);
  EXPECT_EQ(failure.host, "127.0.0.1");
  EXPECT_EQ(failure.port, std::to_string(port));
  EXPECT_EQ(failure.reason, reason);
  ExpectEmptyResponse(engine);
  EXPECT_NE(LastHttpEngineError(), "") << "reading a missing response is a failure too";

  // The same engine recovers with a server that is there.
  ASSERT_TRUE(engine.Open("GET", server.Url("/"), false));
  // Reopening clears the earlier failure, so after a good send LastFailure reports kNone.
  ASSERT_TRUE(engine.Send()) << LastHttpEngineError();
  EXPECT_EQ(ToText(engine.ResponseBody()), "up");
  EXPECT_EQ(engine.LastFailure().kind, TransferFailureKind::kNone);
}

TEST(HttpEngineFailure, ServerThatNeverAnswersEndsWithATimeOutInTime) {
  // Each case sets one direction's limit to 300 ms and the other to 5000 ms, so the reason must
  // name the short one.
  struct Case {
    const char* name;
    std::size_t body_size;  // a body larger than the socket buffers stalls the upload
    std::int32_t send_ms;
    std::int32_t receive_ms;
    const char* reason;
  };
  // In the first case the empty POST goes out and no answer comes, so the receive limit fires. In
  // the second, 32u << 20 (32 MiB) fills the socket buffers of a listener that takes nothing, so
  // the send limit fires first.
  const Case cases[] = {
      {"no answer", 0, 5000, 300, "timed out after 300 ms without receiving data"},
      {"body not taken", 32u << 20, 300, 5000, "timed out after 300 ms without sending data"},
  };
  for (const Case& c : cases) {
    SilentListener silent;
    ASSERT_TRUE(silent.listening());
    HttpEngine engine;
    // The third and fourth arguments are the send and receive limits, taken from the case.
    ASSERT_TRUE(engine.SetTimeouts(0, 2000, c.send_ms, c.receive_ms));
    ASSERT_TRUE(engine.Open("POST", "http://127.0.0.1:" + std::to_string(silent.port()) + "/", false));
    const std::string body(c.body_size, 'x');
    const Stopwatch stopwatch;
    EXPECT_FALSE(engine.Send(std::string_view(body))) << c.name;
    const long long elapsed = stopwatch.ElapsedMs();
    EXPECT_EQ(LastHttpEngineError(), c.reason) << c.name;
    const TransferFailure failure = engine.LastFailure();
    EXPECT_EQ(failure.kind, TransferFailureKind::kTimedOut) << c.name;
    EXPECT_EQ(failure.time_limit, std::chrono::milliseconds(300)) << c.name;
    // The lower bound of 250 ms leaves room for timer slack below the 300 ms limit. The upper
    // bound of 3000 ms is well before the other direction's 5000 ms limit could fire.
    EXPECT_GE(elapsed, 250) << c.name;
    EXPECT_LT(elapsed, 3000) << c.name;
    ExpectEmptyResponse(engine);
  }
}

TEST(HttpEngineFailure, ServerClosingMidBodyFailsWithoutAPartialResponse) {
  LoopbackServer server;
  server.server().Get("/truncated", [](const httplib::Request&, httplib::Response& res) {
    // The response announces 1000 bytes but gives only 100. The call at offset 0 writes 100 bytes,
    // and the next call, at offset 100, returns false.
    res.set_content_provider(1000, "text/plain",
                             [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset > 0) {
                                 return false;  // httplib drops the connection
                               }
                               const std::string part(100, 'p');
                               sink.write(part.data(), part.size());
                               return true;
                             });
  });
  ASSERT_TRUE(server.Start());

  HttpEngine engine;
  ASSERT_TRUE(engine.Open("GET", server.Url("/truncated"), false));
  EXPECT_FALSE(engine.Send());
  EXPECT_TRUE(Contains(LastHttpEngineError(), "closed before the whole response arrived"))
      << LastHttpEngineError();
  EXPECT_EQ(engine.LastFailure().kind, TransferFailureKind::kConnectionCut);
  // The 100 bytes that did arrive are not exposed.
  ExpectEmptyResponse(engine);
}

TEST(HttpEngineFailure, KindsOfFailureWithoutAServerToAnswer) {
  LoopbackServer server;
  server.server().Get("/loop", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/loop");
  });
  ASSERT_TRUE(server.Start());

  struct Case {
    const char* url;
    TransferFailureKind kind;
    const char* host;
  };
  // Kept in a named string because the cases hold its c_str pointer.
  const std::string loop = server.Url("/loop");
  const Case cases[] = {
      // RFC 6761 keeps .invalid from ever resolving.
      {"http://no-such-host.invalid:18080/", TransferFailureKind::kHostNotFound,
       "no-such-host.invalid"},
      {loop.c_str(), TransferFailureKind::kTooManyRedirects, "127.0.0.1"},
      {"not a url", TransferFailureKind::kNotSent, ""},
  };
  for (const Case& c : cases) {
    HttpEngine engine;
    // Ten-second limits give each case time to reach its own kind of failure.
    ASSERT_TRUE(engine.SetTimeouts(0, 10000, 10000, 10000));
    // The result is not checked, so the case whose string is not a URL reaches Send whether Open
    // accepted it or not, and Send must still report kNotSent with an empty host.
    engine.Open("GET", c.url, false);
    EXPECT_FALSE(engine.Send()) << c.url;
    const TransferFailure failure = engine.LastFailure();
    EXPECT_EQ(failure.kind, c.kind) << c.url << ": " << failure.reason;
    EXPECT_EQ(failure.host, c.host) << c.url;
    EXPECT_FALSE(failure.reason.empty()) << c.url;
    if (c.kind == TransferFailureKind::kTooManyRedirects) {
      // /loop redirects to itself, so the engine gives up at its redirect limit. With
      // kMaxAutomaticRedirects left unset that limit is 10, and the failure names the port of the
      // looping server.
      EXPECT_EQ(failure.max_redirects, 10);
      EXPECT_EQ(failure.port, std::to_string(server.port()));
    }
  }
  // A fresh engine reports kNotSent, not kNone.
  EXPECT_EQ(HttpEngine().LastFailure().kind, TransferFailureKind::kNotSent)
      << "nothing was ever opened";
}

TEST(HttpEngineAsync, SendReturnsAtOnceAndWaitForResponseCollectsTheAnswer) {
  LoopbackServer server;
  server.server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    res.set_content("done", "text/plain");
  });
  ASSERT_TRUE(server.Start());

  HttpEngine engine;
  // The third argument, true, makes Send start the transfer and return without waiting for the
  // answer.
  ASSERT_TRUE(engine.Open("GET", server.Url("/slow"), true));
  const Stopwatch stopwatch;
  ASSERT_TRUE(engine.Send()) << LastHttpEngineError();
  // Send must return well within the server's 300 ms delay.
  EXPECT_LT(stopwatch.ElapsedMs(), 250);
  EXPECT_EQ(engine.Status(), 0) << "nothing has arrived yet";
  // A zero wait returns false at once while the answer is pending and records a "did not arrive"
  // error.
  EXPECT_FALSE(engine.WaitForResponse(0));
  EXPECT_TRUE(Contains(LastHttpEngineError(), "did not arrive")) << LastHttpEngineError();

  // A wait of 10 is long enough for the 300 ms answer.
  EXPECT_TRUE(engine.WaitForResponse(10)) << LastHttpEngineError();
  EXPECT_EQ(engine.Status(), 200);
  EXPECT_EQ(ToText(engine.ResponseBody()), "done");
  EXPECT_TRUE(engine.WaitForResponse(-1)) << "already complete";

  // The engine is reusable, synchronously too.
  ASSERT_TRUE(engine.Open("GET", server.Url("/slow"), false));
  ASSERT_TRUE(engine.Send()) << LastHttpEngineError();
  // After a synchronous Send, a zero wait succeeds because the request is already complete.
  EXPECT_TRUE(engine.WaitForResponse(0)) << "a finished synchronous request";
}

TEST(HttpEngineAsync, FailureSurfacesThroughWaitForResponse) {
  const int port = UnusedLoopbackPort();
  ASSERT_NE(port, 0);
  HttpEngine engine;
  ASSERT_TRUE(engine.Open("GET", "http://127.0.0.1:" + std::to_string(port) + "/", true));
  // Send succeeds although nobody listens; the refusal is reported only by the wait.
  ASSERT_TRUE(engine.Send());
  EXPECT_FALSE(engine.WaitForResponse(10));
  EXPECT_TRUE(Contains(LastHttpEngineError(), "connection refused")) << LastHttpEngineError();
  ExpectEmptyResponse(engine);
}

TEST(HttpEngineAsync, AbortEndsATransferUnderWayAtOnce) {
  SilentListener silent;
  ASSERT_TRUE(silent.listening());
  const std::string url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/";

  HttpEngine engine;  // default time-outs: 30 s without an answer
  ASSERT_TRUE(engine.Open("GET", url, true));
  ASSERT_TRUE(engine.Send());
  // The 100 ms pause lets the transfer get under way before it is aborted.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const Stopwatch stopwatch;
  EXPECT_TRUE(engine.Abort());
  // Abort must return within 1000 ms, far sooner than the engine's 30 s limit.
  EXPECT_LT(stopwatch.ElapsedMs(), 1000);
  ExpectEmptyResponse(engine);
  // After an abort even an unbounded wait fails at once with an "aborted" error and kind kAborted.
  EXPECT_FALSE(engine.WaitForResponse(-1)) << "returns at once after an abort";
  EXPECT_TRUE(Contains(LastHttpEngineError(), "aborted")) << LastHttpEngineError();
  EXPECT_EQ(engine.LastFailure().kind, TransferFailureKind::kAborted);

  // Opening a new request also cancels the one under way, and so does
  // letting the engine go.
  ASSERT_TRUE(engine.Open("GET", url, true));
  ASSERT_TRUE(engine.Send());
  const Stopwatch reopen;
  // Reopening while the earlier asynchronous send is pending must return within 1000 ms.
  ASSERT_TRUE(engine.Open("GET", url, true));
  EXPECT_LT(reopen.ElapsedMs(), 1000);
  ASSERT_TRUE(engine.Send());
  const Stopwatch release;
  // Assigning a fresh engine drops the old request object, and doing so must also end its transfer
  // within 1000 ms.
  engine = HttpEngine();
  EXPECT_LT(release.ElapsedMs(), 1000);
}

// TLS against a server with a self-signed certificate for 127.0.0.1.
class HttpEngineTls : public ::testing::Test {
 protected:
  // Both assertions must hold before any test runs, because the tests dereference files_ without
  // checking it.
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    files_ = testing::WriteSelfSignedCertificate(temp_.path());
    ASSERT_TRUE(files_.has_value());
  }

  // When require_client_certificate is true, the same certificate is also passed as the third
  // argument, and the server then refuses a client that does not present it. Returns null if the
  // server did not start.
  std::unique_ptr<LoopbackServer> StartServer(bool require_client_certificate) {
    auto server = std::make_unique<LoopbackServer>(
        files_->certificate, files_->private_key,
        require_client_certificate ? files_->certificate : std::filesystem::path());
    server->server().Get("/secure", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("secret", "text/plain");
    });
    return server->Start() ? std::move(server) : nullptr;
  }

  // The temporary directory holding the certificate files for this test.
  testing::ScopedTempDir temp_;
  // Empty until SetUp has written the certificate.
  std::optional<testing::CertificateFiles> files_;
};

TEST_F(HttpEngineTls, IgnoreFlagsDecideWhetherTheCertificateIsAccepted) {
  const std::unique_ptr<LoopbackServer> server = StartServer(false);
  ASSERT_NE(server, nullptr);

  struct Case {
    std::int32_t flags;
    bool accepted;
  };
  const Case cases[] = {
      {ssl_ignore::kAll, true},
      // The authority is not checked but the name still is, and it matches.
      {ssl_ignore::kUnknownAuthority, true},
      {ssl_ignore::kInvalidDate, true},
      // Only the name is let off: the unknown authority is still refused.
      {ssl_ignore::kInvalidCommonName, false},
      {0, false},
  };
  for (const Case& c : cases) {
    HttpEngine engine;
    ASSERT_TRUE(engine.SetOption(http_option::kSslErrorIgnoreFlags, c.flags));
    EXPECT_EQ(engine.GetOption(http_option::kSslErrorIgnoreFlags), HttpOptionValue(c.flags));
    ASSERT_TRUE(engine.Open("GET", server->Url("/secure"), false));
    EXPECT_EQ(engine.Send(), c.accepted) << std::hex << c.flags << " " << LastHttpEngineError();
    if (c.accepted) {
      EXPECT_EQ(engine.Status(), 200);
      EXPECT_EQ(ToText(engine.ResponseBody()), "secret");
    } else {
      EXPECT_TRUE(Contains(LastHttpEngineError(), "server certificate rejected"))
          << LastHttpEngineError();
      EXPECT_EQ(engine.LastFailure().kind, TransferFailureKind::kCertificateRejected);
      // Both refused cases report kSelfSigned.
      EXPECT_EQ(engine.LastFailure().certificate, CertificateProblem::kSelfSigned);
      ExpectEmptyResponse(engine);
    }
  }
}

TEST_F(HttpEngineTls, ClientCertificateIsPresentedWhenSet) {
  const std::unique_ptr<LoopbackServer> server = StartServer(true);
  ASSERT_NE(server, nullptr);

  HttpEngine without;
  ASSERT_TRUE(without.SetOption(http_option::kSslErrorIgnoreFlags, ssl_ignore::kAll));
  ASSERT_TRUE(without.Open("GET", server->Url("/secure"), false));
  // kAll lets the server's certificate through, so the failure comes from the missing client
  // certificate alone.
  EXPECT_FALSE(without.Send()) << "the server demands a certificate";
  EXPECT_NE(LastHttpEngineError(), "");

  HttpEngine with;
  ASSERT_TRUE(with.SetOption(http_option::kSslErrorIgnoreFlags, ssl_ignore::kAll));
  // Presents the same certificate that the server was started to demand.
  ASSERT_TRUE(with.SetClientCertificate(files_->combined.string()));
  ASSERT_TRUE(with.Open("GET", server->Url("/secure"), false));
  ASSERT_TRUE(with.Send()) << LastHttpEngineError();
  EXPECT_EQ(ToText(with.ResponseBody()), "secret");
}

TEST_F(HttpEngineTls, AnAuthorityNamedBySslCertFileIsTrusted) {
  const auto authority = testing::WriteTestAuthority(temp_.path(), "IP:127.0.0.1");
  ASSERT_TRUE(authority.has_value());
  // The second authority gets its own directory, so its files do not overwrite the first one's.
  std::filesystem::create_directory(temp_.path() / "other");
  const auto named_otherwise =
      testing::WriteTestAuthority(temp_.path() / "other", "DNS:other.test");
  ASSERT_TRUE(named_otherwise.has_value());

  struct Case {
    const char* name;
    // A reference into authority or named_otherwise, both of which outlive the loop.
    const testing::AuthorityFiles& files;
    bool trust_authority;
    bool accepted;
    // Checked only when the request is refused; kUnknown fills the slot in the accepted case.
    CertificateProblem problem;
  };
  const Case cases[] = {
      {"trusted authority", *authority, true, true, CertificateProblem::kUnknown},
      {"unknown authority", *authority, false, false, CertificateProblem::kUntrustedAuthority},
      {"trusted, other name", *named_otherwise, true, false, CertificateProblem::kNameMismatch},
  };
  for (const Case& c : cases) {
    LoopbackServer server(c.files.certificate, c.files.private_key);
    server.server().Get("/secure", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("secret", "text/plain");
    });
    ASSERT_TRUE(server.Start()) << c.name;
    // SSL_CERT_FILE is pointed at the case's authority, or given nullopt when the authority must
    // stay unknown. This happens before the engine is created and sends.
    const testing::ScopedEnvironmentVariable trusted(
        "SSL_CERT_FILE", c.trust_authority ? std::optional(c.files.authority.string())
                                           : std::nullopt);
    HttpEngine engine;
    ASSERT_TRUE(engine.Open("GET", server.Url("/secure"), false));
    EXPECT_EQ(engine.Send(), c.accepted) << c.name << ": " << LastHttpEngineError();
    const TransferFailure failure = engine.LastFailure();
    if (c.accepted) {
      EXPECT_EQ(ToText(engine.ResponseBody()), "secret") << c.name;
      EXPECT_EQ(failure.kind, TransferFailureKind::kNone) << c.name;
    } else {
      EXPECT_EQ(failure.kind, TransferFailureKind::kCertificateRejected) << c.name;
      EXPECT_EQ(failure.certificate, c.problem) << c.name << ": " << failure.reason;
    }
  }
}

}  // namespace
}  // namespace shengxia::platform
