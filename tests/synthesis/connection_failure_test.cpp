/*
 * Tests the user-facing texts for failed transfers. ConnectionFailureText turns a TransferFailure
 * into a Chinese message that says what went wrong, where and what to try, and uses the place it
 * is given when the failure names none. ConnectionFailureSummary gives a short line made of the
 * kind and the reason. Every text is also checked for a secret token that only an unsent URL
 * carries.
 */
#include "synthesis/connection_failure.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace shengxia::synthesis {
namespace {

using platform::CertificateProblem;
using platform::TransferFailure;
using platform::TransferFailureKind;

// Host and port are set after MakeTransferFailure so each case names its own place. An empty port
// leaves the place as the bare host, with no colon.
TransferFailure Failure(TransferFailureKind kind, const char* host, const char* port,
                        const char* reason) {
  TransferFailure failure = platform::MakeTransferFailure(kind, reason);
  failure.host = host;
  failure.port = port;
  return failure;
}

TEST(ConnectionFailureText, SaysWhatHappenedWhereAndWhatToDo) {
  TransferFailure timed_out =
      Failure(TransferFailureKind::kTimedOut, "tts.example.com", "", "timed out");
  // 30000 ms is shown as 30 秒 and 250 ms as 0.25 秒, so whole seconds lose their fraction.
  timed_out.time_limit = std::chrono::milliseconds(30000);
  TransferFailure short_time_out = timed_out;
  short_time_out.time_limit = std::chrono::milliseconds(250);
  TransferFailure self_signed =
      Failure(TransferFailureKind::kCertificateRejected, "10.0.0.2", "8443", "rejected");
  self_signed.certificate = CertificateProblem::kSelfSigned;
  TransferFailure wrong_name = self_signed;
  wrong_name.certificate = CertificateProblem::kNameMismatch;
  TransferFailure unknown_problem = self_signed;
  unknown_problem.certificate = CertificateProblem::kUnknown;
  unknown_problem.reason = "server certificate rejected: odd";
  TransferFailure redirects =
      Failure(TransferFailureKind::kTooManyRedirects, "127.0.0.1", "9000", "too many");
  redirects.max_redirects = 10;
  // Each copy differs from timed_out only in the fields it sets, so the cases isolate how the kind
  // of time limit changes the wording.
  TransferFailure connect_time_out = timed_out;
  connect_time_out.time_limit_kind = platform::TimeLimitKind::kConnect;
  TransferFailure total_time_out = timed_out;
  total_time_out.time_limit = std::chrono::milliseconds(120000);
  total_time_out.time_limit_kind = platform::TimeLimitKind::kTotal;
  TransferFailure too_large =
      Failure(TransferFailureKind::kBodyTooLarge, "127.0.0.1", "18080", "too large");
  // The text shows this limit as 64 MiB.
  too_large.size_limit = 64u * 1024 * 1024;

  struct Case {
    const char* name;
    TransferFailure failure;
    std::string text;  // the whole text, or a part of it when `whole` is false
    bool whole;
  } const cases[] = {
      {"refused, local gateway",
       Failure(TransferFailureKind::kConnectionRefused, "127.0.0.1", "18080", "refused"),
       "无法连接到语音服务 127.0.0.1:18080（连接被拒绝）。请检查 info.json 中的 gateway "
       "设置，或确认本机网关已经启动。",
       true},
      {"refused, remote service",
       Failure(TransferFailureKind::kConnectionRefused, "tts.example.com", "", "refused"),
       "无法连接到语音服务 tts.example.com（连接被拒绝）。请检查 info.json 中的 gateway "
       "设置，或确认该地址上的语音服务正在运行。",
       true},
      {"host not found",
       Failure(TransferFailureKind::kHostNotFound, "tts.example.com", "443", "not resolved"),
       "找不到语音服务的主机 tts.example.com（域名无法解析）", false},
      {"time-out in whole seconds", timed_out, "语音服务 tts.example.com 在 30 秒内没有应答", false},
      {"time-out under a second", short_time_out, "在 0.25 秒内没有应答", false},
      {"connecting took too long", connect_time_out,
       "语音服务 tts.example.com 在 30 秒内没有接受连接（连接超时）", false},
      {"the whole request took too long", total_time_out,
       "语音服务 tts.example.com 没能在 120 秒内完成应答（超过了每个请求的总时限）", false},
      {"the total limit can be raised", total_time_out, "\"request_timeout_s\"", false},
      {"an answer over the size limit", too_large,
       "语音服务 127.0.0.1:18080 的应答超过了 64 MiB 的上限，已停止接收，没有保存任何内容。", false},
      {"a redirect to clear text",
       Failure(TransferFailureKind::kInsecureRedirect, "10.1.1.1", "80", "refused"),
       "语音服务 fallback.test:1 把加密的 https 请求重定向到了不加密的 http 地址 10.1.1.1:80", false},
      {"an answer that is not HTTP",
       Failure(TransferFailureKind::kNotHttp, "127.0.0.1", "22", "not HTTP"),
       "127.0.0.1:22 上的服务应答的不是 HTTP", false},
      {"headers over the limit",
       Failure(TransferFailureKind::kHeadersTooLarge, "127.0.0.1", "9", "too large"),
       "语音服务 127.0.0.1:9 的应答头过大", false},
      {"a reason that could drive a terminal",
       Failure(TransferFailureKind::kOther, "127.0.0.1", "2", "odd \x1B[2J"),
       "出错：odd \\x1B[2J。", false},
      {"connection cut", Failure(TransferFailureKind::kConnectionCut, "127.0.0.1", "1", "cut"),
       "与语音服务 127.0.0.1:1 的连接在传输中途断开", false},
      {"self-signed certificate", self_signed,
       "语音服务 10.0.0.2:8443 的证书未被接受（证书是自签名的，不受信任）", false},
      {"the way out for a private gateway", self_signed, "\"insecure_tls\": true", false},
      {"certificate for another host", wrong_name, "证书上的名称与主机 10.0.0.2 不符", false},
      {"certificate problem without a name", unknown_problem,
       "证书校验失败：server certificate rejected: odd", false},
      {"redirect loop", redirects, "重定向次数过多（超过 10 次）", false},
      {"anything else keeps the engine's reason",
       Failure(TransferFailureKind::kOther, "127.0.0.1", "2", "the server's reply is not HTTP"),
       "请求语音服务 127.0.0.1:2 时出错：the server's reply is not HTTP。", false},
      {"not sent: the place comes from the address",
       Failure(TransferFailureKind::kNotSent, "", "", "the URL \"https://h/?token=secret\" is bad"),
       "无法向语音服务 fallback.test:1 发出请求", false},
  };
  for (const auto& c : cases) {
    // fallback.test:1 appears as the service in the insecure-redirect text, and as the place in
    // the not-sent text, whose failure has an empty host and port.
    const std::string text = ConnectionFailureText(c.failure, "fallback.test:1");
    if (c.whole) {
      EXPECT_EQ(text, c.text) << c.name;
    } else {
      EXPECT_NE(text.find(c.text), std::string::npos) << c.name << "\n  " << text;
    }
    // Only the not-sent case has the token, inside its URL, so this check shows that such a reason
    // stays out of the text.
    EXPECT_EQ(text.find("secret"), std::string::npos) << c.name << ": the engine's URL leaked";
  }
}

TEST(ConnectionFailureSummary, NamesTheKindAndNeverAnUnsentUrl) {
  // A summary is the kind's label, a full-width colon and the engine's reason. A not-sent failure
  // gets a fixed text instead, without its reason.
  EXPECT_EQ(ConnectionFailureSummary(Failure(TransferFailureKind::kConnectionRefused, "h", "",
                                             "connection refused by h port 80")),
            "连接被拒绝：connection refused by h port 80");
  EXPECT_EQ(ConnectionFailureSummary(Failure(TransferFailureKind::kNotSent, "", "",
                                             "the URL \"https://h/?token=secret\" is bad")),
            "请求未能发出");
}

}  // namespace
}  // namespace shengxia::synthesis
