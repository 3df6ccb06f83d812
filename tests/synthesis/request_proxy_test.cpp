// Synthesis requests through proxies: the connection's own proxy, the
// environment's, info.json's, and what the user is told when the proxy
// fails. The service is named by a host that does not resolve, so that
// only a proxy can reach it.

#include "synthesis/request_proxy.h"

#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>

#include "settings/credentials_file.h"
#include "synthesis/connection_failure.h"
#include "synthesis/synthesis_request.h"
#include "test_support/sample_request.h"
#include "test_support/failure_text.h"
#include "test_support/failure_text.h"
#include "test_support/fake_audio.h"
#include "test_support/forwarding_proxy.h"
#include "test_support/loopback_server.h"
#include "test_support/proxy_variables.h"
#include "test_support/scoped_temp_dir.h"
#include "test_support/silent_listener.h"

namespace shengxia::synthesis {
namespace {

using shengxia::testing::Why;

using testing::ForwardingProxy;
using testing::LoopbackServer;
using testing::ProxyVariables;
using testing::Why;

// The host and port together form the key that proxy_ routes to the loopback service, so only a
// request sent through proxy_ can reach it.
constexpr char kService[] = "http://tts.invalid:18080";
constexpr char kNotFound[] = "找不到语音服务的主机 tts.invalid（域名无法解析）";
constexpr char kCheckProxy[] =
    "请检查 info.json 中的 proxy 设置或环境变量 https_proxy / http_proxy / all_proxy，"
    "或用 \"proxy\": \"\" 直接连接。";

// The proxy check below expects the sample request's query to begin with appkey=key&token=tok.
SynthesisParameters Typical() { return testing::SampleRequest(); }

// A loopback port with nothing listening, so a proxy set to it refuses the connection. A result of
// 0 is reported as a failure, but the test goes on.
std::string DeadPort() {
  const int port = testing::UnusedLoopbackPort();
  EXPECT_NE(port, 0);
  return std::to_string(port);
}

// service_ answers with a WAV carrying the text it was asked for, and proxy_ forwards
// tts.invalid:18080 to the service's real address. Together they make success prove the request
// went through proxy_.
class SynthesisProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    service_.server().Get("/stream/v1/tts", [](const httplib::Request& request,
                                               httplib::Response& response) {
      response.set_content(testing::AudioCarrying(request.get_param_value("text"), "wav", 16000),
                           "audio/mpeg");
    });
    ASSERT_TRUE(service_.Start());
    proxy_.Route("tts.invalid:18080", service_.HostAndPort());
    ASSERT_TRUE(proxy_.Start());
  }

  // std::nullopt leaves the choice to the environment, while an empty or blank string means a
  // direct connection, as the tests below show.
  AudioResult Request(std::optional<std::string> proxy, std::string gateway = kService) {
    ServiceConnection connection;
    connection.gateway = std::move(gateway);
    connection.proxy = std::move(proxy);
    return RequestSynthesis(Typical(), connection);
  }

  // The proxy received exactly one request, for the unresolvable service.
  void ExpectOneRequestThroughTheProxy() {
    const std::vector<std::string> targets = proxy_.Targets();
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_TRUE(targets[0].starts_with(std::string(kService) + "/stream/v1/tts?appkey=key&token=tok"))
        << targets[0];
  }

  LoopbackServer service_;
  ForwardingProxy proxy_;
};

// ProxyVariables with no entries stands for an environment with no proxy set for the length of the
// test, so only the connection's own setting can route the request.
TEST_F(SynthesisProxy, TheConnectionsProxyCarriesTheRequest) {
  const ProxyVariables environment;
  const AudioResult result = Request(proxy_.Url());
  ASSERT_TRUE(result.ok()) << Why(result);
  ExpectOneRequestThroughTheProxy();
}

// The surrounding space and tab are trimmed, and a bare host:port without a scheme is accepted as
// the proxy.
TEST_F(SynthesisProxy, AProxyWithoutSchemeAndWithBlanksAroundIsTaken) {
  const ProxyVariables environment;
  const AudioResult result = Request(" " + proxy_.HostAndPort() + "\t");
  ASSERT_TRUE(result.ok()) << Why(result);
  ExpectOneRequestThroughTheProxy();
}

// The inner block ends the first ProxyVariables before none is created, so the direct attempt runs
// with no proxy in the environment and fails to resolve the host.
TEST_F(SynthesisProxy, WithoutAProxySettingTheEnvironmentDecides) {
  {
    const ProxyVariables environment({{"http_proxy", proxy_.Url()}});
    const AudioResult result = Request(std::nullopt);
    ASSERT_TRUE(result.ok()) << Why(result);
    ExpectOneRequestThroughTheProxy();
  }
  const ProxyVariables none;
  const AudioResult direct = Request(std::nullopt);
  ASSERT_FALSE(direct.ok());
  EXPECT_NE(direct.failure().message.find(kNotFound), std::string::npos) << direct.failure().message;
}

// Both the empty and the all-blank setting go direct even though http_proxy and all_proxy are set.
// No target reaching proxy_ confirms that neither was used.
TEST_F(SynthesisProxy, AnEmptyProxyGoesDirectWhateverTheEnvironmentSays) {
  const ProxyVariables environment({{"http_proxy", proxy_.Url()}, {"all_proxy", proxy_.Url()}});
  for (const char* off : {"", "  "}) {
    const AudioResult result = Request(off);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.failure().message.find(kNotFound), std::string::npos) << result.failure().message;
  }
  EXPECT_TRUE(proxy_.Targets().empty());
}

// tts.invalid is in the no_proxy list, so the environment's http_proxy is passed over and the
// direct attempt fails to resolve the host.
TEST_F(SynthesisProxy, NoProxyCoveringTheServiceGoesDirect) {
  const ProxyVariables environment({{"http_proxy", proxy_.Url()}, {"no_proxy", "localhost,tts.invalid"}});
  const AudioResult result = Request(std::nullopt);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.failure().message.find(kNotFound), std::string::npos) << result.failure().message;
  EXPECT_TRUE(proxy_.Targets().empty());
}

TEST_F(SynthesisProxy, TheConnectionsProxyOverridesTheEnvironment) {
  // Neither the environment's proxy nor its no_proxy list count then.
  const ProxyVariables environment(
      {{"http_proxy", "http://127.0.0.1:" + DeadPort()}, {"no_proxy", "tts.invalid"}});
  const AudioResult result = Request(proxy_.Url());
  ASSERT_TRUE(result.ok()) << Why(result);
  ExpectOneRequestThroughTheProxy();
}

// Both rounds end at the same dead port: the first through the connection's setting, while the
// environment points elsewhere, and the second through the environment. The sentence names the
// refusing proxy, but where still names the service the request was meant for.
TEST_F(SynthesisProxy, ARefusingProxyIsNamedRatherThanTheService) {
  const ProxyVariables environment;
  const std::string port = DeadPort();
  for (const std::optional<std::string>& setting :
       {std::optional<std::string>("http://127.0.0.1:" + port), std::optional<std::string>()}) {
    const ProxyVariables from_environment(
        {{"http_proxy", setting ? "http://localhost:1" : "http://127.0.0.1:" + port}});
    const AudioResult result = Request(setting);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure().message,
              "无法连接到代理服务器 127.0.0.1:" + port + "（连接被拒绝）。" + kCheckProxy);
    EXPECT_TRUE(result.failure().summary.starts_with("代理服务器拒绝连接："))
        << result.failure().summary;
    EXPECT_EQ(result.failure().where, "tts.invalid:18080");
  }
}

TEST_F(SynthesisProxy, AProxyWhoseNameDoesNotResolveIsNamed) {
  const ProxyVariables environment;
  // The .invalid name cannot resolve, so the failure lies with the proxy's host and the sentence
  // has to say so rather than blame the service.
  const AudioResult result = Request("http://proxy.invalid:3128");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.failure().message,
            std::string("找不到代理服务器的主机 proxy.invalid（域名无法解析）。") + kCheckProxy);
  EXPECT_TRUE(result.failure().summary.starts_with("找不到代理服务器：")) << result.failure().summary;
}

TEST_F(SynthesisProxy, AProxyRefusingTheTunnelIsNamedWithTheService) {
  // This proxy answers CONNECT, the way to an https service, with an error.
  const ProxyVariables environment({{"https_proxy", proxy_.Url()}});
  const AudioResult result = Request(std::nullopt, "https://tts.invalid:18443");
  ASSERT_FALSE(result.ok());
  const std::string lead = "代理服务器 " + proxy_.HostAndPort() +
                           " 拒绝转发到语音服务 tts.invalid:18443 的连接（HTTP 4";
  EXPECT_TRUE(result.failure().message.starts_with(lead)) << result.failure().message;
  EXPECT_TRUE(result.failure().message.ends_with(kCheckProxy)) << result.failure().message;
  EXPECT_TRUE(result.failure().summary.starts_with("代理服务器拒绝转发：")) << result.failure().summary;
}

TEST_F(SynthesisProxy, InfoJsonsProxyIsTheConnectionsProxy) {
  testing::ScopedTempDir folder;
  const std::filesystem::path path = folder.path() / "info.json";
  // Rewrites info.json with the given proxy member, loads it, and copies Gateway and Proxy into a
  // connection, the same way a real run would set it up.
  const auto settings = [&](const std::string& proxy_member) {
    std::ofstream(path, std::ios::trunc) << R"({"appkey":"key","token":"tok","gateway":")"
                                         << kService << '"' << proxy_member << "}";
    settings::CredentialsFile file(path);
    EXPECT_TRUE(file.Load());
    ServiceConnection connection;
    connection.gateway = file.Gateway();
    connection.proxy = file.Proxy();
    return connection;
  };
  // The environment points at a dead port, so any round that falls back to the environment is
  // refused there, which tells it apart from a direct attempt.
  const ProxyVariables environment({{"http_proxy", "http://127.0.0.1:" + DeadPort()}});

  const ServiceConnection through = settings(R"(,"proxy":")" + proxy_.Url() + "\"");
  EXPECT_EQ(through.proxy, proxy_.Url());
  const AudioResult result = RequestSynthesis(Typical(), through);
  ASSERT_TRUE(result.ok()) << Why(result);
  ExpectOneRequestThroughTheProxy();

  const ServiceConnection direct = settings(R"(,"proxy":"")");
  EXPECT_EQ(direct.proxy, "");
  const AudioResult failed = RequestSynthesis(Typical(), direct);
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.failure().message.find(kNotFound), std::string::npos) << failed.failure().message;

  // Absent or not a text: the environment decides (here a dead proxy).
  for (const char* member : {"", R"(,"proxy":3128)", R"(,"proxy":null)", R"(,"proxy":false)"}) {
    const ServiceConnection from_environment = settings(member);
    EXPECT_EQ(from_environment.proxy, std::nullopt) << member;
    const AudioResult refused = RequestSynthesis(Typical(), from_environment);
    ASSERT_FALSE(refused.ok()) << member;
    EXPECT_TRUE(refused.failure().message.starts_with("无法连接到代理服务器 127.0.0.1:"))
        << member << ": " << refused.failure().message;
  }
  // Only the first round, with the proxy given as a string, reached proxy_.
  EXPECT_EQ(proxy_.Targets().size(), 1u);
}

// --- The sentences, from failures as the engine reports them

platform::TransferFailure ProxyFailure(platform::TransferFailureKind kind) {
  // A failure reported as having gone through a proxy, with the proxy's host and port and a reason
  // text that some sentences quote word for word.
  platform::TransferFailure failure;
  failure.kind = kind;
  failure.host = "tts.example.com";
  failure.through_proxy = true;
  failure.proxy_host = "proxy.example";
  failure.proxy_port = "3128";
  failure.reason = "engine reason";
  return failure;
}

// Each kind of failure picks its own sentence about the proxy. The time limit of 2500 ms is
// written as "2.5 秒". tunnel_refused takes precedence over the kind: with status 407 the sentence
// says the proxy wants a login, and with status 0 (a SOCKS refusal) it quotes the engine's reason.
TEST(ProxyFailureText, NamesTheProxyForEachWayItFails) {
  using platform::TransferFailureKind;
  EXPECT_EQ(ConnectionFailureText(ProxyFailure(TransferFailureKind::kConnectionRefused), "svc"),
            std::string("无法连接到代理服务器 proxy.example:3128（连接被拒绝）。") + kCheckProxy);
  EXPECT_EQ(ConnectionFailureText(ProxyFailure(TransferFailureKind::kHostNotFound), "svc"),
            std::string("找不到代理服务器的主机 proxy.example（域名无法解析）。") + kCheckProxy);
  EXPECT_EQ(ConnectionFailureText(ProxyFailure(TransferFailureKind::kCannotConnect), "svc"),
            std::string("无法连接到代理服务器 proxy.example:3128：engine reason。") + kCheckProxy);

  platform::TransferFailure timed_out = ProxyFailure(TransferFailureKind::kTimedOut);
  timed_out.time_limit_kind = platform::TimeLimitKind::kConnect;
  timed_out.time_limit = std::chrono::milliseconds(2500);
  EXPECT_EQ(ConnectionFailureText(timed_out, "svc"),
            std::string("在 2.5 秒内没能通过代理服务器 proxy.example:3128 连接到语音服务 "
                        "tts.example.com（连接超时）。请确认代理服务器可用，或稍后再试；") +
                kCheckProxy);

  platform::TransferFailure tunnel = ProxyFailure(TransferFailureKind::kConnectionRefused);
  tunnel.tunnel_refused = true;
  tunnel.proxy_status = 407;
  const std::string asked = ConnectionFailureText(tunnel, "svc");
  EXPECT_TRUE(asked.starts_with("代理服务器 proxy.example:3128 拒绝转发到语音服务 tts.example.com "
                                "的连接（HTTP 407）。代理服务器要求登录"))
      << asked;
  tunnel.proxy_status = 0;  // a SOCKS proxy's refusal
  EXPECT_EQ(ConnectionFailureText(tunnel, "svc"),
            std::string("代理服务器 proxy.example:3128 没能为本机连接到语音服务 tts.example.com："
                        "engine reason。") +
                kCheckProxy);
  EXPECT_EQ(ConnectionFailureSummary(tunnel), "代理服务器拒绝转发：engine reason");
}

// Without through_proxy the sentence names the service's own host and port, and the summary puts a
// short label in front of the engine's reason.
TEST(ProxyFailureText, AFailureWithoutProxyKeepsTheServicesSentence) {
  platform::TransferFailure failure;
  failure.kind = platform::TransferFailureKind::kConnectionRefused;
  failure.host = "127.0.0.1";
  failure.port = "9";
  failure.reason = "connection refused by 127.0.0.1 port 9";
  EXPECT_TRUE(ConnectionFailureText(failure, "svc").starts_with("无法连接到语音服务 127.0.0.1:9（连接被拒绝）"));
  EXPECT_EQ(ConnectionFailureSummary(failure), "连接被拒绝：connection refused by 127.0.0.1 port 9");
}

}  // namespace
}  // namespace shengxia::synthesis
