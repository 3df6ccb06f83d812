#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

// Why a request ended without a response, as a value a caller can turn
// into its own words: the kind of failure, where it happened and the
// limits involved, with the engine's own English reason alongside.
namespace shengxia::platform {

enum class TransferFailureKind {
  kNone,                 // the last request got a complete response
  kNotSent,              // nothing went out: no request opened, or it could not be started
  kAborted,              // the caller cancelled it
  kHostNotFound,         // the host name did not resolve
  kConnectionRefused,    // the host answered the connection attempt with a refusal
  kCannotConnect,        // any other failure to connect (unreachable network, ...)
  kTimedOut,             // connecting, sending or waiting for the answer took too long
  kConnectionCut,        // the connection closed or broke before the whole response arrived
  kCertificateRejected,  // the server's certificate was not accepted
  kTlsFailed,            // the secure connection failed for another reason
  kTooManyRedirects,
  kInsecureRedirect,     // an https request was redirected to plain http, which was refused
  kNotHttp,              // the server answered with something other than HTTP
  kHeadersTooLarge,      // the response's header lines exceeded what is taken
  kBodyTooLarge,         // the response's body exceeded the caller's size limit
  kOther,
};

// Which time limit a kTimedOut failure ran out of.
enum class TimeLimitKind {
  kConnect,  // connecting (name resolution included)
  kIdle,     // no progress sending the request or receiving the answer
  kTotal,    // the whole request, however steadily it progressed
};

// Why a server certificate was not accepted.
enum class CertificateProblem {
  kUnknown,             // see the reason text
  kSelfSigned,          // the certificate signed itself and is not trusted
  kUntrustedAuthority,  // its issuer is missing from, or not among, the trusted authorities
  kExpired,
  kNotYetValid,
  kNameMismatch,  // it names another host
  kRevoked,
};

struct TransferFailure {
  TransferFailureKind kind = TransferFailureKind::kNone;
  // The host and port of the URL the failure happened on (the last of a
  // redirect chain). The port is empty when the URL gives none.
  std::string host;
  std::string port;
  // kTimedOut: the limit that ran out, and which one it was.
  std::chrono::milliseconds time_limit{0};
  TimeLimitKind time_limit_kind = TimeLimitKind::kIdle;
  // kBodyTooLarge: the size limit in bytes.
  std::uint64_t size_limit = 0;
  // kTooManyRedirects: how many redirects were allowed.
  std::int32_t max_redirects = 0;
  // kCertificateRejected: what was wrong with the certificate.
  CertificateProblem certificate = CertificateProblem::kUnknown;
  // The request went through a proxy and the failure is the proxy's: its
  // name did not resolve (kHostNotFound), it refused the connection
  // (kConnectionRefused) or could not be reached (kCannotConnect), the
  // connection through it timed out (kTimedOut, TimeLimitKind::kConnect),
  // or it refused to open the way to the server (tunnel_refused). host and
  // port still name the server the request was for; proxy_host and
  // proxy_port name the proxy (the port as the proxy is reached, libcurl's
  // default 1080 when its address gives none).
  bool through_proxy = false;
  std::string proxy_host;
  std::string proxy_port;
  // through_proxy: the proxy answered the tunnel request (CONNECT) with an
  // error, or a SOCKS proxy refused to connect to the server (kind
  // kConnectionRefused). proxy_status is the HTTP status of that answer,
  // 0 when there was none (SOCKS).
  bool tunnel_refused = false;
  std::int32_t proxy_status = 0;
  // The engine's reason in English, as LastHttpEngineError() gives it.
  std::string reason;
};

// A failure known only by its kind and reason.
inline TransferFailure MakeTransferFailure(TransferFailureKind kind, std::string reason) {
  TransferFailure failure;
  failure.kind = kind;
  failure.reason = std::move(reason);
  return failure;
}

}  // namespace shengxia::platform
