/*
 * Turns a TransferFailure from the HTTP engine into Chinese messages: ConnectionFailureText gives
 * a full sentence with advice pointing at info.json settings, and ConnectionFailureSummary gives a
 * short kind followed by the reason. Failures that went through a proxy are routed to wording that
 * names the proxy instead of the service, except where the proxy could not reach the service. Text
 * quoted from the engine passes through Reason first. The endpoint named is host:port from the
 * failure, or the caller's fallback when the failure carries no host.
 */
#include "synthesis/connection_failure.h"

#include <chrono>
#include <cstdint>

#include "platform/text/control_escape.h"

namespace shengxia::synthesis {
namespace {

using platform::CertificateProblem;
using platform::TimeLimitKind;
using platform::TransferFailure;
using platform::TransferFailureKind;

// Ends without punctuation, so each caller appends its own continuing clause and closing mark.
constexpr std::string_view kCheckGateway = "请检查 info.json 中的 gateway 设置";
constexpr std::string_view kCheckProxy =
    "请检查 info.json 中的 proxy 设置或环境变量 https_proxy / http_proxy / all_proxy，"
    "或用 \"proxy\": \"\" 直接连接。";

bool IsLoopbackHost(std::string_view host) {
  // A textual check: every "127." host and both bracketed and bare IPv6 loopback count, so the
  // advice can point at the local gateway.
  return host == "localhost" || host == "[::1]" || host == "::1" || host.starts_with("127.");
}

// Seconds as people write them: "30", "0.5", "2.25".
std::string Seconds(std::chrono::milliseconds limit) {
  const auto count = limit.count();
  // Example: 2250 ms gives "2"; the fraction 250 becomes "1250", then "250" after dropping the
  // lead, then "25", giving "2.25". Adding 1000 keeps leading zeros: 50 ms gives "0.05".
  std::string text = std::to_string(count / 1000);
  if (const auto fraction = count % 1000; fraction != 0) {
    std::string digits = std::to_string(1000 + fraction).substr(1);
    while (digits.back() == '0') digits.pop_back();
    text += '.' + digits;
  }
  return text;
}

// Mebibytes when the limit is a whole number of them, else bytes.
std::string SizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kMebibyte = 1024 * 1024;
  // Example: 8388608 gives "8 MiB"; 1000000, anything under 1 MiB and zero are shown in bytes.
  if (bytes >= kMebibyte && bytes % kMebibyte == 0) {
    return std::to_string(bytes / kMebibyte) + " MiB";
  }
  return std::to_string(bytes) + " 字节";
}

// The engine's reason may quote what the server sent.
std::string Reason(const TransferFailure& failure) {
  // Control characters, line breaks included (kEscape), are escaped before the engine's reason is
  // put into a message.
  return platform::EscapeControlCharacters(failure.reason, platform::LineBreaks::kEscape);
}

std::string TimedOutText(const TransferFailure& failure, const std::string& endpoint) {
  constexpr std::string_view kAdvice = "请检查网络连接，或稍后再试。";
  // A zero or negative limit carries no known number of seconds, so the generic wording without
  // one is used.
  if (failure.time_limit.count() <= 0) {
    return "语音服务 " + endpoint + " 没有按时应答（请求超时）。" + std::string(kAdvice);
  }
  const std::string seconds = Seconds(failure.time_limit);
  switch (failure.time_limit_kind) {
    case TimeLimitKind::kConnect:
      return "语音服务 " + endpoint + " 在 " + seconds + " 秒内没有接受连接（连接超时）。" +
             std::string(kAdvice);
    case TimeLimitKind::kTotal:
      // Only the total limit gets the advice on request_timeout_s and the CLI's --timeout, since
      // only that limit is about how long a whole answer may take.
      return "语音服务 " + endpoint + " 没能在 " + seconds +
             " 秒内完成应答（超过了每个请求的总时限）。" + std::string(kAdvice) +
             "如果音频确实需要更久，可以在 info.json 中用 \"request_timeout_s\"（1–3600 秒）"
             "或 shengxia-cli 的 --timeout 放宽时限。";
    case TimeLimitKind::kIdle:
      // The idle limit leaves the switch and gets the general "no answer within N seconds" text
      // below.
      break;
  }
  return "语音服务 " + endpoint + " 在 " + seconds + " 秒内没有应答（请求超时）。" +
         std::string(kAdvice);
}

std::string CertificateProblemText(const TransferFailure& failure) {
  switch (failure.certificate) {
    case CertificateProblem::kSelfSigned:
      return "证书是自签名的，不受信任";
    case CertificateProblem::kUntrustedAuthority:
      return "签发证书的机构不受信任";
    case CertificateProblem::kExpired:
      return "证书已过期";
    case CertificateProblem::kNotYetValid:
      return "证书尚未生效";
    case CertificateProblem::kNameMismatch:
      // The mismatch message quotes the service host the certificate was checked against.
      return "证书上的名称与主机 " + failure.host + " 不符";
    case CertificateProblem::kRevoked:
      return "证书已被吊销";
    case CertificateProblem::kUnknown:
      // kUnknown and any unlisted value fall back to the engine's own reason.
      break;
  }
  return "证书校验失败：" + Reason(failure);
}

// The proxy as "host:port"; "" when nothing named it.
std::string ProxyEndpoint(const TransferFailure& failure) {
  if (failure.proxy_host.empty()) return {};
  // A proxy port is optional; without one only the host is shown.
  return failure.proxy_port.empty() ? failure.proxy_host
                                    : failure.proxy_host + ":" + failure.proxy_port;
}

// A failure of the proxy the request went through (failure.through_proxy):
// the proxy is named, not the service, except where the proxy could not
// reach the service.
std::string ProxyFailureText(const TransferFailure& failure, const std::string& service) {
  const std::string named = ProxyEndpoint(failure);
  const std::string proxy = named.empty() ? std::string("代理服务器") : "代理服务器 " + named;
  const std::string check(kCheckProxy);
  if (failure.tunnel_refused) {
    // A zero status means the proxy sent no HTTP answer to the tunnel request, so the engine's
    // reason stands in for it.
    if (failure.proxy_status == 0) {
      return proxy + " 没能为本机连接到语音服务 " + service + "：" + Reason(failure) + "。" + check;
    }
    std::string text = proxy + " 拒绝转发到语音服务 " + service + " 的连接（HTTP " +
                       std::to_string(failure.proxy_status) + "）。";
    // 407 is the proxy's demand for credentials, hence the hint on putting them into the proxy
    // address.
    if (failure.proxy_status == 407) {
      text += "代理服务器要求登录：可以把用户名和密码写进代理地址，例如 "
              "http://用户名:密码@主机:端口。";
    }
    return text + check;
  }
  switch (failure.kind) {
    case TransferFailureKind::kHostNotFound:
      return "找不到代理服务器的主机" +
             (failure.proxy_host.empty() ? std::string() : " " + failure.proxy_host) +
             "（域名无法解析）。" + check;
    case TransferFailureKind::kConnectionRefused:
      return "无法连接到" + proxy + "（连接被拒绝）。" + check;
    case TransferFailureKind::kTimedOut:
      // With a known limit the seconds are named; otherwise a generic "in time" phrase is used.
      return (failure.time_limit.count() > 0 ? "在 " + Seconds(failure.time_limit) + " 秒内"
                                              : std::string("按时")) +
             "没能通过" + proxy + " 连接到语音服务 " + service +
             "（连接超时）。请确认代理服务器可用，或稍后再试；" + check;
    case TransferFailureKind::kCannotConnect:
    // kCannotConnect and every other kind share the reason-quoting text.
    default:
      return "无法连接到" + proxy + "：" + Reason(failure) + "。" + check;
  }
}

std::string ProxyKindText(const TransferFailure& failure) {
  // Checked before the kind, as ProxyFailureText does, so the summary and the full text name the
  // same proxy problem.
  if (failure.tunnel_refused) return "代理服务器拒绝转发";
  switch (failure.kind) {
    case TransferFailureKind::kHostNotFound: return "找不到代理服务器";
    case TransferFailureKind::kConnectionRefused: return "代理服务器拒绝连接";
    case TransferFailureKind::kTimedOut: return "经代理服务器连接超时";
    default: return "无法连接代理服务器";
  }
}

std::string KindText(const TransferFailure& failure) {
  // Proxy failures take their short kind from ProxyKindText, matching the full text's routing.
  if (failure.through_proxy) return ProxyKindText(failure);
  switch (failure.kind) {
    case TransferFailureKind::kNone: return "成功";
    case TransferFailureKind::kNotSent: return "请求未能发出";
    case TransferFailureKind::kAborted: return "请求已取消";
    case TransferFailureKind::kHostNotFound: return "找不到主机";
    case TransferFailureKind::kConnectionRefused: return "连接被拒绝";
    case TransferFailureKind::kCannotConnect: return "无法连接";
    case TransferFailureKind::kTimedOut: return "请求超时";
    case TransferFailureKind::kConnectionCut: return "连接中途断开";
    case TransferFailureKind::kCertificateRejected: return "证书未被接受";
    case TransferFailureKind::kTlsFailed: return "安全连接失败";
    case TransferFailureKind::kTooManyRedirects: return "重定向次数过多";
    case TransferFailureKind::kInsecureRedirect: return "拒绝从 https 重定向到 http";
    case TransferFailureKind::kNotHttp: return "应答不是 HTTP";
    case TransferFailureKind::kHeadersTooLarge: return "应答头过大";
    case TransferFailureKind::kBodyTooLarge: return "应答超过大小上限";
    // kOther and any unlisted value fall to the generic wording after the switch.
    case TransferFailureKind::kOther: break;
  }
  return "请求失败";
}

}  // namespace

std::string FailureEndpoint(const TransferFailure& failure) {
  // Example: host "h" with port "8443" gives "h:8443"; an empty port gives "h".
  return failure.port.empty() ? failure.host : failure.host + ":" + failure.port;
}

std::string ConnectionFailureText(const TransferFailure& failure,
                                  std::string_view fallback_endpoint) {
  const std::string named = FailureEndpoint(failure);
  // An empty host makes `named` empty, and the caller's endpoint is named instead.
  const std::string endpoint = named.empty() ? std::string(fallback_endpoint) : named;
  const std::string check = std::string(kCheckGateway);
  // Checked first, so a proxy failure never gets the gateway advice of the cases below.
  if (failure.through_proxy) return ProxyFailureText(failure, endpoint);
  switch (failure.kind) {
    case TransferFailureKind::kConnectionRefused:
      // A loopback host gets advice to start the local gateway; any other host gets advice to
      // check that the service there is running.
      return "无法连接到语音服务 " + endpoint + "（连接被拒绝）。" + check +
             (IsLoopbackHost(failure.host) ? "，或确认本机网关已经启动。"
                                           : "，或确认该地址上的语音服务正在运行。");
    case TransferFailureKind::kHostNotFound:
      return "找不到语音服务的主机 " + failure.host + "（域名无法解析）。" + check +
             "是否写对了主机名，并确认本机可以上网。";
    case TransferFailureKind::kCannotConnect:
      return "无法连接到语音服务 " + endpoint + "：" + Reason(failure) + "。" + check +
             "，并确认本机的网络连接正常。";
    case TransferFailureKind::kTimedOut:
      return TimedOutText(failure, endpoint);
    case TransferFailureKind::kConnectionCut:
      return "与语音服务 " + endpoint +
             " 的连接在传输中途断开，没有收到完整的应答。请稍后再试；如果反复出现，请检查网络或代理。";
    case TransferFailureKind::kCertificateRejected:
      return "语音服务 " + endpoint + " 的证书未被接受（" + CertificateProblemText(failure) +
             "），为保护 appkey 和 token，请求没有发出。如果这是你自己的私有网关（例如使用自签名证书），"
             "可以在 info.json 中加入 \"insecure_tls\": true 关闭证书检查；"
             "更稳妥的做法是用环境变量 SSL_CERT_FILE 指定签发该证书的机构的证书。";
    case TransferFailureKind::kTlsFailed:
      return "无法与语音服务 " + endpoint + " 建立安全连接（TLS）：" + Reason(failure) + "。" +
             check + "中的 http:// 或 https:// 是否与服务一致。";
    case TransferFailureKind::kTooManyRedirects:
      return "语音服务 " + endpoint + " 的重定向次数过多（超过 " +
             std::to_string(failure.max_redirects) + " 次），可能陷入了循环。" + check + "。";
    case TransferFailureKind::kInsecureRedirect:
      // Here fallback_endpoint names the https service asked for and `endpoint` names the http
      // address it redirected to.
      return "语音服务 " + std::string(fallback_endpoint) + " 把加密的 https 请求重定向到了不加密的 http 地址 " +
             endpoint +
             "，为了不让 appkey、token 和 cookie 以明文传出，没有跟随这次重定向。" + check +
             "，直接写上服务的 https 地址。";
    case TransferFailureKind::kNotHttp:
      return endpoint + " 上的服务应答的不是 HTTP（可能是别的程序占用了这个端口，或应当用 https:// 访问）。" +
             check + "中的主机和端口是否写对了。";
    case TransferFailureKind::kHeadersTooLarge:
      return "语音服务 " + endpoint + " 的应答头过大，超出了可接受的上限，没有继续接收。" + check +
             "是否指向了正确的语音服务。";
    case TransferFailureKind::kBodyTooLarge:
      return "语音服务 " + endpoint + " 的应答超过了 " + SizeText(failure.size_limit) +
             " 的上限，已停止接收，没有保存任何内容。如果音频确实这么大，可以在 info.json 中用 "
             "\"max_answer_mib\"（1–4096）调高上限。";
    case TransferFailureKind::kAborted:
      return "对语音服务 " + endpoint + " 的请求已取消。";
    case TransferFailureKind::kNotSent:
      // The engine's reason may quote the whole URL, credentials included.
      return "无法向语音服务 " + endpoint + " 发出请求（地址无效，或本机无法发起连接）。" + check +
             "。";
    case TransferFailureKind::kNone:
    // kNone and kOther reach the generic text below, which quotes the engine's reason.
    case TransferFailureKind::kOther:
      break;
  }
  return "请求语音服务 " + endpoint + " 时出错：" + Reason(failure) + "。" + check +
         "，或稍后再试。";
}

std::string ConnectionFailureSummary(const TransferFailure& failure) {
  // kNotSent gets the kind alone, keeping out the reason just as the full text does.
  if (failure.kind == TransferFailureKind::kNotSent) {
    return KindText(failure);
  }
  return KindText(failure) + "：" + Reason(failure);
}

}  // namespace shengxia::synthesis
