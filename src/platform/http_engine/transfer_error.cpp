#include "platform/http_engine/transfer_error.h"

#include <cerrno>
#include <charconv>
#include <optional>

#include <openssl/x509_vfy.h>

#include "platform/http_engine/curl_handles.h"
#include "platform/http_engine/easy_setup.h"
#include "platform/http_engine/proxy_route.h"
#include "platform/text/ascii_text.h"

namespace shengxia::platform::http_engine_internal {
namespace {

struct Endpoint {
  std::string host;
  std::string port;
};

std::string Part(CURLU* url, CURLUPart part, unsigned flags) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) {
    return {};
  }
  std::string copy(text);
  curl_free(text);
  return copy;
}

// The URL's host and port; with `default_port` the scheme's port when the
// URL gives none, else an empty port then.
Endpoint EndpointOfUrl(const std::string& url, bool default_port = true) {
  const CurlUrl parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return {};
  }
  return {Part(parsed.get(), CURLUPART_HOST, 0),
          Part(parsed.get(), CURLUPART_PORT, default_port ? CURLU_DEFAULT_PORT : 0)};
}

// libcurl names the peer it tried, which is the proxy when one is used:
// "Failed to connect to HOST port PORT after N ms: ...".
std::optional<Endpoint> EndpointInDetails(std::string_view details) {
  constexpr std::string_view kLead = "connect to ";
  const std::size_t lead = details.find(kLead);
  if (lead == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view rest = details.substr(lead + kLead.size());
  const std::size_t port_word = rest.find(" port ");
  if (port_word == std::string_view::npos || port_word == 0) {
    return std::nullopt;
  }
  Endpoint endpoint{std::string(rest.substr(0, port_word)), {}};
  rest.remove_prefix(port_word + 6);
  unsigned port = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), port);
  if (error != std::errc() || end == rest.data()) {
    return std::nullopt;
  }
  endpoint.port = std::to_string(port);
  return endpoint;
}

Endpoint PeerOf(std::string_view details, const FailureContext& context) {
  if (std::optional<Endpoint> named = EndpointInDetails(details)) {
    return *named;
  }
  return EndpointOfUrl(context.url);
}

std::string_view WithoutBrackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return host.substr(1, host.size() - 2);
  }
  return host;
}

bool SamePeer(const Endpoint& a, const Endpoint& b) {
  return EqualsIgnoringCase(WithoutBrackets(a.host), WithoutBrackets(b.host)) && a.port == b.port;
}

// The proxy asked to open a tunnel (CONNECT) answered with an error.
bool IsRefusedTunnel(CURLcode code, const FailureContext& context) {
  return code != CURLE_OK && context.connect_code >= 300;
}

// The proxy the request went through, when the failure is the proxy's:
// it could not be resolved, refused or could not be reached, connecting
// through it timed out, or it refused the way to the server. nullopt
// otherwise. The host is empty when nothing names the proxy.
std::optional<Endpoint> FailingProxy(CURLcode code, StopReason stop, std::string_view details,
                                     const FailureContext& context) {
  if (stop != StopReason::kNone || context.body_too_large) {
    return std::nullopt;
  }
  Endpoint configured;
  if (context.proxy) {
    ProxyAddress address = ProxyAddressOf(*context.proxy);
    configured = {std::move(address.host), std::move(address.port)};
  }
  if (IsRefusedTunnel(code, context)) {
    return configured;
  }
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
      if (!context.proxy) {
        // "Could not resolve proxy: NAME"
        constexpr std::string_view kLead = "resolve proxy: ";
        if (const std::size_t lead = details.find(kLead); lead != std::string_view::npos) {
          configured.host = std::string(details.substr(lead + kLead.size()));
        }
      }
      return configured;
    case CURLE_PROXY:  // a SOCKS proxy's refusal or failure
      return configured;
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT: {
      // libcurl names the peer it tried, which is the proxy when it used one.
      std::optional<Endpoint> named = EndpointInDetails(details);
      if (named && named->host.find(':') != std::string::npos && !named->host.starts_with('[')) {
        named->host = "[" + named->host + "]";  // an IPv6 address, as a URL writes it
      }
      if (context.proxy) {
        return named ? *named : configured;
      }
      // A proxy libcurl chose by rules this side did not foresee.
      if (code == CURLE_COULDNT_CONNECT && named && !SamePeer(*named, EndpointOfUrl(context.url))) {
        return named;
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

// The peer a failed connection attempt was for: the proxy when the failure
// is the proxy's, else the one libcurl names, else the URL's.
Endpoint TriedPeer(CURLcode code, StopReason stop, std::string_view details,
                   const FailureContext& context) {
  if (std::optional<Endpoint> proxy = FailingProxy(code, stop, details, context);
      proxy && !proxy->host.empty()) {
    return *proxy;
  }
  return PeerOf(details, context);
}

// libcurl may quote the whole proxy setting, and with it the user name and
// password it holds ("http://user:secret@host:port").
std::string WithoutProxyCredentials(std::string reason, const FailureContext& context) {
  if (!context.proxy) {
    return reason;
  }
  const std::string& proxy = *context.proxy;
  const std::size_t scheme_end = proxy.find("://");
  const std::size_t start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
  const std::size_t at = proxy.find('@', start);
  if (at == std::string::npos || at == start || proxy.find('/', start) < at) {
    return reason;
  }
  const std::string credentials = proxy.substr(start, at - start);
  for (std::size_t found = reason.find(credentials); found != std::string::npos;
       found = reason.find(credentials, found + 3)) {
    reason.replace(found, credentials.size(), "***");
  }
  return reason;
}

std::string Describe(const Endpoint& peer) {
  if (peer.host.empty()) {
    return "the server";
  }
  return peer.port.empty() ? peer.host : peer.host + " port " + peer.port;
}

std::string WithDetails(std::string sentence, std::string_view details) {
  if (!details.empty()) {
    sentence += ": ";
    sentence += details;
  }
  return sentence;
}

std::string Milliseconds(std::chrono::milliseconds duration) {
  return std::to_string(duration.count()) + " ms";
}

// libcurl checks the host name itself, after the TLS library accepted the
// chain, so a name mismatch shows only in its message.
CertificateProblem CertificateProblemOf(long verdict, std::string_view details) {
  switch (verdict) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
      return CertificateProblem::kSelfSigned;
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
      return CertificateProblem::kUntrustedAuthority;
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return CertificateProblem::kExpired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return CertificateProblem::kNotYetValid;
    case X509_V_ERR_CERT_REVOKED:
      return CertificateProblem::kRevoked;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return CertificateProblem::kNameMismatch;
    default:
      break;
  }
  if (details.find("subject name") != std::string_view::npos) {
    return CertificateProblem::kNameMismatch;
  }
  return CertificateProblem::kUnknown;
}

bool Mentions(std::string_view details, std::string_view words) {
  return details.find(words) != std::string_view::npos;
}

// libcurl refuses a redirect to a scheme it may not follow with the same
// code as an answer that is no HTTP at all; the URL it was going to tells
// them apart.
bool IsRefusedDowngrade(CURLcode code, const FailureContext& context) {
  return code == CURLE_UNSUPPORTED_PROTOCOL && context.https && !IsHttpsUrl(context.url);
}

// A header line longer than libcurl takes ends the transfer as "out of
// memory" while the header block is being read; too many lines end it
// with a message of their own.
bool IsHeadersTooLarge(CURLcode code, std::string_view details, const FailureContext& context) {
  return (code == CURLE_OUT_OF_MEMORY && context.inside_headers) ||
         (code == CURLE_RECV_ERROR && Mentions(details, "response headers"));
}

bool IsNotHttp(CURLcode code, std::string_view details) {
  return code == CURLE_WEIRD_SERVER_REPLY ||
         (code == CURLE_UNSUPPORTED_PROTOCOL && Mentions(details, "HTTP/0.9"));
}

TransferFailureKind KindOf(CURLcode code, StopReason stop, std::string_view details,
                           const FailureContext& context) {
  switch (stop) {
    case StopReason::kAborted:
      return TransferFailureKind::kAborted;
    case StopReason::kSendIdle:
    case StopReason::kReceiveIdle:
    case StopReason::kTotalTime:
      return TransferFailureKind::kTimedOut;
    case StopReason::kNone:
      break;
  }
  if (context.body_too_large) {
    return TransferFailureKind::kBodyTooLarge;
  }
  if (IsRefusedDowngrade(code, context)) {
    return TransferFailureKind::kInsecureRedirect;
  }
  if (IsHeadersTooLarge(code, details, context)) {
    return TransferFailureKind::kHeadersTooLarge;
  }
  if (IsRefusedTunnel(code, context)) {
    return TransferFailureKind::kConnectionRefused;
  }
  if (IsNotHttp(code, details)) {
    return TransferFailureKind::kNotHttp;
  }
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return TransferFailureKind::kHostNotFound;
    case CURLE_PROXY:
      return TransferFailureKind::kConnectionRefused;
    case CURLE_COULDNT_CONNECT:
      return context.os_errno == ECONNREFUSED ? TransferFailureKind::kConnectionRefused
                                              : TransferFailureKind::kCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return TransferFailureKind::kTimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
      return TransferFailureKind::kCertificateRejected;
    case CURLE_SSL_CONNECT_ERROR:
      return TransferFailureKind::kTlsFailed;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      return TransferFailureKind::kConnectionCut;
    case CURLE_TOO_MANY_REDIRECTS:
      return TransferFailureKind::kTooManyRedirects;
    default:
      return TransferFailureKind::kOther;
  }
}

TimeLimitKind TimeLimitKindOf(StopReason stop) {
  switch (stop) {
    case StopReason::kSendIdle:
    case StopReason::kReceiveIdle:
      return TimeLimitKind::kIdle;
    case StopReason::kTotalTime:
      return TimeLimitKind::kTotal;
    case StopReason::kAborted:
    case StopReason::kNone:
      break;
  }
  return TimeLimitKind::kConnect;
}

std::chrono::milliseconds TimeLimitOf(CURLcode code, StopReason stop,
                                      const FailureContext& context) {
  switch (stop) {
    case StopReason::kSendIdle:
      return context.idle.send;
    case StopReason::kReceiveIdle:
      return context.idle.receive;
    case StopReason::kTotalTime:
      return context.total_timeout;
    case StopReason::kAborted:
      return std::chrono::milliseconds::zero();
    case StopReason::kNone:
      break;
  }
  return code == CURLE_OPERATION_TIMEDOUT ? context.connect_timeout
                                          : std::chrono::milliseconds::zero();
}

}  // namespace

TransferFailure ClassifyTransferFailure(CURLcode code, StopReason stop, std::string_view details,
                                        const FailureContext& context) {
  Endpoint endpoint = EndpointOfUrl(context.url, false);
  std::optional<Endpoint> proxy = FailingProxy(code, stop, details, context);
  const bool refused_tunnel = proxy && (IsRefusedTunnel(code, context) || code == CURLE_PROXY);
  TransferFailure failure{
      .kind = KindOf(code, stop, details, context),
      .host = std::move(endpoint.host),
      .port = std::move(endpoint.port),
      .time_limit = TimeLimitOf(code, stop, context),
      .time_limit_kind = TimeLimitKindOf(stop),
      .size_limit = context.body_too_large ? context.max_body_bytes : 0,
      .max_redirects = static_cast<std::int32_t>(context.max_redirects),
      .certificate = CertificateProblem::kUnknown,
      .through_proxy = proxy.has_value(),
      .proxy_host = proxy ? std::move(proxy->host) : std::string(),
      .proxy_port = proxy ? std::move(proxy->port) : std::string(),
      .tunnel_refused = refused_tunnel,
      .proxy_status = proxy && IsRefusedTunnel(code, context)
                          ? static_cast<std::int32_t>(context.connect_code)
                          : 0,
      .reason = DescribeTransferFailure(code, stop, details, context),
  };
  if (failure.kind == TransferFailureKind::kCertificateRejected) {
    failure.certificate = CertificateProblemOf(context.certificate_verdict, details);
  }
  return failure;
}

TransferFailure FailureBeforeTransfer(std::string reason) {
  return MakeTransferFailure(TransferFailureKind::kNotSent, std::move(reason));
}

namespace {

// DescribeTransferFailure's sentence, which may quote the proxy setting.
std::string DescribeAsLibcurlSaysIt(CURLcode code, StopReason stop, std::string_view details,
                                    const FailureContext& context) {
  switch (stop) {
    case StopReason::kAborted:
      return "the request was aborted";
    case StopReason::kSendIdle:
      return "timed out after " + Milliseconds(context.idle.send) + " without sending data";
    case StopReason::kReceiveIdle:
      return "timed out after " + Milliseconds(context.idle.receive) + " without receiving data";
    case StopReason::kTotalTime:
      return "the request took longer than its limit of " + Milliseconds(context.total_timeout) +
             " in all";
    case StopReason::kNone:
      break;
  }
  if (context.body_too_large) {
    return "the response body is larger than the limit of " +
           std::to_string(context.max_body_bytes) + " bytes";
  }
  if (IsRefusedDowngrade(code, context)) {
    return "an https request was redirected to " + EndpointOfUrl(context.url).host +
           " over plain http, which was refused";
  }
  if (IsHeadersTooLarge(code, details, context)) {
    return WithDetails("the response's header lines are too large", details);
  }
  if (IsRefusedTunnel(code, context)) {
    const std::optional<Endpoint> proxy = FailingProxy(code, stop, details, context);
    return "the proxy" + (proxy && !proxy->host.empty() ? " " + Describe(*proxy) : std::string()) +
           " refused to open a tunnel to " + Describe(EndpointOfUrl(context.url)) + " (HTTP " +
           std::to_string(context.connect_code) + ")";
  }

  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return "could not resolve host " + EndpointOfUrl(context.url).host;
    case CURLE_COULDNT_RESOLVE_PROXY: {
      const std::optional<Endpoint> proxy = FailingProxy(code, stop, details, context);
      if (proxy && !proxy->host.empty()) {
        return "could not resolve proxy host " + proxy->host;
      }
      return WithDetails("could not resolve the proxy", details);
    }
    case CURLE_COULDNT_CONNECT: {
      const std::string peer = Describe(TriedPeer(code, stop, details, context));
      if (context.os_errno == ECONNREFUSED) {
        return "connection refused by " + peer;
      }
      return WithDetails("could not connect to " + peer, details);
    }
    case CURLE_OPERATION_TIMEDOUT:
      // The only time limit handed to libcurl is the one on connecting.
      return "timed out after " + Milliseconds(context.connect_timeout) + " connecting to " +
             Describe(TriedPeer(code, stop, details, context));
    case CURLE_PEER_FAILED_VERIFICATION:
      return WithDetails("server certificate rejected", details);
    case CURLE_SSL_CONNECT_ERROR:
      return WithDetails("TLS handshake with " + Describe(EndpointOfUrl(context.url)) + " failed",
                         details);
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
      return WithDetails("the client certificate could not be used", details);
    case CURLE_SSL_CACERT_BADFILE:
      return WithDetails("the trusted certificate authorities could not be loaded", details);
    case CURLE_PARTIAL_FILE:
      return WithDetails("the connection closed before the whole response arrived", details);
    case CURLE_GOT_NOTHING:
      return "the server closed the connection without sending a response";
    case CURLE_RECV_ERROR:
      return WithDetails("receiving the response failed", details);
    case CURLE_SEND_ERROR:
      return WithDetails("sending the request failed", details);
    case CURLE_TOO_MANY_REDIRECTS:
      return "too many redirects (more than " + std::to_string(context.max_redirects) + ")";
    case CURLE_WRITE_ERROR:
      return "out of memory while storing the response";
    case CURLE_OUT_OF_MEMORY:
      return "out of memory";
    case CURLE_URL_MALFORMAT:
      return WithDetails("the URL is malformed", details);
    case CURLE_WEIRD_SERVER_REPLY:
      return WithDetails("the server's reply is not HTTP", details);
    case CURLE_UNSUPPORTED_PROTOCOL:
      if (IsNotHttp(code, details)) {
        return WithDetails("the server's reply is not HTTP", details);
      }
      return WithDetails("the URL's scheme is not http or https", details);
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
      return WithDetails("authentication failed", details);
    default:
      return WithDetails(curl_easy_strerror(code), details);
  }
}

}  // namespace

std::string DescribeTransferFailure(CURLcode code, StopReason stop, std::string_view details,
                                    const FailureContext& context) {
  return WithoutProxyCredentials(DescribeAsLibcurlSaysIt(code, stop, details, context), context);
}

}  // namespace shengxia::platform::http_engine_internal
