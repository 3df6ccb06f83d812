// One synthesis request against real loopback services: the connection's
// safety (certificates, credentials in the URL) and the endpoint named in
// failures. What the window shows for each failure is tested with the
// workflows.

#include "synthesis/synthesis_request.h"

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>

#include "audio/wav_header.h"
#include "test_support/sample_request.h"
#include "test_support/failure_text.h"
#include "test_support/loopback_server.h"
#include "test_support/scoped_environment.h"
#include "test_support/scoped_temp_dir.h"
#include "test_support/self_signed_certificate.h"
#include "test_support/test_authority.h"

namespace shengxia::synthesis {
namespace {

using shengxia::testing::Why;

using testing::LoopbackServer;

// The parameters every request below starts from; only the credential test changes them, and its
// check that the text arrives as "hi" relies on them.
SynthesisParameters Typical() { return testing::SampleRequest(); }

// A WAV whose one sample frame holds `samples` (two bytes).
std::string TinyWav(const std::string& samples) {
  // The data chunk size is the byte count of `samples`, so two bytes give one 16-bit mono frame at
  // 16 kHz.
  const auto header = audio::CanonicalWavHeader(
      {.tag = audio::kWavFormatPcm, .channels = 1, .sample_rate = 16000, .bits = 16, .block_align = 2},
      samples.size());
  return std::string(header.begin(), header.end()) + samples;
}

void ServeAudio(LoopbackServer& server) {
  server.server().Get("/stream/v1/tts", [](const httplib::Request& request,
                                           httplib::Response& response) {
    // Echoes the first two characters of the token as the sample bytes, so a test can tell that
    // this server answered its request; the tests expect "to" from the sample token.
    response.set_content(TinyWav(request.get_param_value("token").substr(0, 2)), "audio/mpeg");
  });
}

// insecure_tls defaults to false, so certificate checks stay on unless a test passes true.
ServiceConnection To(std::string gateway, bool insecure_tls = false) {
  ServiceConnection connection;
  connection.gateway = std::move(gateway);
  connection.insecure_tls = insecure_tls;
  return connection;
}

// Copies the returned bytes into a string so they compare directly with TinyWav.
std::string AsText(const platform::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

class SynthesisRequestTls : public ::testing::Test {
 protected:
  // Each test starts with both variables cleared, so no authority from the environment is trusted;
  // the optionals let the scoped variables be created here and be released with the fixture.
  void SetUp() override {
    // The tests decide which authorities are trusted.
    no_file_.emplace("SSL_CERT_FILE", std::nullopt);
    no_folder_.emplace("SSL_CERT_DIR", std::nullopt);
  }

  // Holds the certificate and key files each test writes.
  testing::ScopedTempDir temp_;
  std::optional<testing::ScopedEnvironmentVariable> no_file_;
  std::optional<testing::ScopedEnvironmentVariable> no_folder_;
};

// The same server is first refused with certificate checks on, then reached with them off.
TEST_F(SynthesisRequestTls, ASelfSignedGatewayIsRefusedUnlessTheUserAllowsIt) {
  const auto files = testing::WriteSelfSignedCertificate(temp_.path());
  ASSERT_TRUE(files.has_value());
  LoopbackServer server(files->certificate, files->private_key);
  ServeAudio(server);
  ASSERT_TRUE(server.Start());

  const AudioResult refused =
      RequestSynthesis(Typical(), To(server.Url("")));
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.failure().message,
            "语音服务 127.0.0.1:" + std::to_string(server.port()) +
                " 的证书未被接受（证书是自签名的，不受信任），为保护 appkey 和 token，请求没有发出。"
                "如果这是你自己的私有网关（例如使用自签名证书），可以在 info.json 中加入 "
                "\"insecure_tls\": true 关闭证书检查；更稳妥的做法是用环境变量 SSL_CERT_FILE "
                "指定签发该证书的机构的证书。");
  // `where` is the endpoint alone, host and port, with no scheme.
  EXPECT_EQ(refused.failure().where, "127.0.0.1:" + std::to_string(server.port()));

  const AudioResult allowed =
      RequestSynthesis(Typical(), To(server.Url(""), true));
  ASSERT_TRUE(allowed.ok()) << Why(allowed);
  EXPECT_EQ(AsText(**allowed), TinyWav("to"));
}

TEST_F(SynthesisRequestTls, AGatewayIssuedByATrustedAuthorityIsAccepted) {
  const auto files = testing::WriteTestAuthority(temp_.path(), "IP:127.0.0.1");
  ASSERT_TRUE(files.has_value());
  LoopbackServer server(files->certificate, files->private_key);
  ServeAudio(server);
  ASSERT_TRUE(server.Start());

  const AudioResult unknown = RequestSynthesis(Typical(), To(server.Url("")));
  EXPECT_FALSE(unknown.ok());
  EXPECT_NE(unknown.failure().message.find("签发证书的机构不受信任"), std::string::npos)
      << unknown.failure().message;

  // The variable stays set until the end of the test, so only the second request sees the
  // authority.
  const testing::ScopedEnvironmentVariable trusted("SSL_CERT_FILE", files->authority.string());
  const AudioResult accepted = RequestSynthesis(Typical(), To(server.Url("")));
  ASSERT_TRUE(accepted.ok()) << Why(accepted);
  EXPECT_EQ(AsText(**accepted), TinyWav("to"));
}

// The server captures the three parameters by reference, so the test can read what actually
// arrived.
TEST(SynthesisRequest, CredentialsWithReservedCharactersArriveIntact) {
  LoopbackServer server;
  std::string appkey;
  std::string token;
  std::string text;
  server.server().Get("/stream/v1/tts", [&](const httplib::Request& request,
                                            httplib::Response& response) {
    appkey = request.get_param_value("appkey");
    token = request.get_param_value("token");
    text = request.get_param_value("text");
    response.set_content(TinyWav("ok"), "audio/mpeg");
  });
  ASSERT_TRUE(server.Start());

  SynthesisParameters parameters = Typical();
  // Left unescaped, "&text=" would add a second text parameter; the token adds '#', '+', '%', a
  // space and '='.
  parameters.appkey = "key&text=injected";
  parameters.token = "a&b#c+d%e f=g";
  const AudioResult result = RequestSynthesis(parameters, To(server.Url("")));
  ASSERT_TRUE(result.ok()) << Why(result);
  EXPECT_EQ(appkey, "key&text=injected");
  EXPECT_EQ(token, "a&b#c+d%e f=g");
  EXPECT_EQ(text, "hi") << "the credentials did not leak into other parameters";
}

// The scheme is dropped whatever its case, and so is a trailing slash; a bracketed IPv6 host is
// kept, and no port is added when none is given.
TEST(ServiceEndpoint, IsTheHostAndPortOfTheAddress) {
  struct Case {
    const char* gateway;
    const char* endpoint;
  } const cases[] = {
      {"http://127.0.0.1:18080", "127.0.0.1:18080"},
      {"tts.example.com", "tts.example.com"},
      {"HTTPS://tts.example.com:8443/", "tts.example.com:8443"},
      {"[::1]:9000", "[::1]:9000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ServiceEndpoint(c.gateway), c.endpoint) << c.gateway;
  }
}

}  // namespace
}  // namespace shengxia::synthesis
