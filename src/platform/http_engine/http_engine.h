#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/bytes.h"
#include "platform/http_engine/transfer_failure.h"

// The HTTP request engine: one HTTP/1.1 (and HTTP/2) request object over a
// libcurl easy handle, offering the members an HTTP request COM object
// offers, with the same results: empty values on failure, never an
// exception. The reason of the calling thread's last failed call is kept
// for LastHttpEngineError().
//
// Texts (methods, URLs, header names and values, user names) are UTF-8.
//
// HttpEngine is a counted reference: copies share one request object, as
// two holders of one COM object do; the object goes when the last copy
// goes. One request object is driven by one thread at a time (an async
// Send runs its transfer on a background thread of its own).
namespace shengxia::platform {

// Option indexes understood by GetOption / SetOption.
namespace http_option {
inline constexpr std::int32_t kUserAgent = 0;            // text
inline constexpr std::int32_t kUrl = 1;                  // text, read only: the URL opened last
inline constexpr std::int32_t kSslErrorIgnoreFlags = 4;  // integer, see below
inline constexpr std::int32_t kEnableRedirects = 6;      // boolean, on by default
inline constexpr std::int32_t kMaxAutomaticRedirects = 13;  // integer, 10 by default
}  // namespace http_option

// An https request never follows a redirect to plain http: it fails with
// kInsecureRedirect instead.
//
// Certificates are checked against the system's trusted authorities, or,
// as with other programs built on OpenSSL, against the PEM file named by
// the environment variable SSL_CERT_FILE and the folder named by
// SSL_CERT_DIR when they are set.
//
// Bits of kSslErrorIgnoreFlags. libcurl verifies the peer's certificate
// chain (authority, usage, dates) as one step and the host name as another,
// so 0x0100, 0x0200 and 0x2000 each turn peer verification off and 0x1000
// turns host name verification off.
namespace ssl_ignore {
inline constexpr std::int32_t kUnknownAuthority = 0x0100;
inline constexpr std::int32_t kWrongUsage = 0x0200;
inline constexpr std::int32_t kInvalidCommonName = 0x1000;
inline constexpr std::int32_t kInvalidDate = 0x2000;
inline constexpr std::int32_t kAll = 0x3300;
}  // namespace ssl_ignore

// A value read from or written to an option.
using HttpOptionValue = std::variant<std::monostate, std::int32_t, bool, std::string, Bytes>;

// A readable stream holding a response body.
class ResponseStream {
 public:
  ResponseStream() = default;
  explicit ResponseStream(Bytes body);
  // Shares `body` (which may be null: an empty stream) without copying it.
  explicit ResponseStream(std::shared_ptr<const Bytes> body);

  // Up to `count` further bytes; empty at the end.
  Bytes Read(std::size_t count);
  std::size_t size() const;
  std::size_t position() const { return position_; }

 private:
  std::shared_ptr<const Bytes> body_;
  std::size_t position_ = 0;
};

class HttpEngine {
 public:
  // A new request object. Never fails; a handle that libcurl cannot create
  // makes every member fail with a reason.
  HttpEngine();

  // Starts a new request: `method` as given (GET, POST, ...), an absolute
  // http or https URL. With `async` true Send returns at once and the
  // transfer runs in the background. Request headers of an earlier request
  // are dropped. False (with a reason) for an empty method or a URL libcurl
  // refuses.
  bool Open(std::string_view method, std::string_view url, bool async);

  // Sends the opened request without a body, with a text body (sent as its
  // bytes) or with a byte body. Synchronous: returns when the response is
  // complete or the transfer failed (false, with a reason such as connection
  // refused, time-out, certificate rejected). Async: true once started.
  bool Send();
  bool Send(std::string_view text_body);
  bool Send(std::span<const std::uint8_t> body);

  // Waits for an async transfer: `timeout_seconds` -1 waits for ever. True
  // when the response is complete (also for a synchronous request already
  // done); false on time-out or failure.
  bool WaitForResponse(std::int32_t timeout_seconds);
  // Cancels a transfer under way; the response then reads as empty.
  bool Abort();
  // Ends a transfer under way and every later one of this request object
  // at once, as aborted: for giving the object up for good, from any
  // thread while another drives it (unlike Abort, which belongs to the
  // driving thread). Thread-safe.
  void Interrupt();

  // False (with a reason) when the name is empty or the name or value holds
  // CR or LF, which would split the request. Also false for a name that is
  // not an HTTP token, before Open and while a request is being sent.
  // Setting a header again replaces its value; an empty value sends the
  // header without one.
  bool SetRequestHeader(std::string_view name, std::string_view value);

  // The final response's header of that name (letter case ignored; several
  // lines of one name joined by ", "); empty when absent.
  std::string GetResponseHeader(std::string_view name) const;
  // The final response's header lines without the status line, each ended
  // by CR LF; empty before a response.
  std::string GetAllResponseHeaders() const;
  Bytes ResponseBody() const;
  // The same body without copying it: shared with the request object,
  // which never changes it (a new Send makes a new one). Null when there is
  // no response.
  std::shared_ptr<const Bytes> SharedResponseBody() const;
  // The body decoded by the charset of its Content-Type (UTF-8 when none or
  // unknown; GBK/GB2312/GB18030 and ISO-8859-1 understood), as UTF-8.
  std::string ResponseText() const;
  ResponseStream GetResponseStream() const;
  std::int32_t Status() const;  // 0 before a response or after a failure
  std::string StatusText() const;
  // Why the last request got no response: kind kNone after a complete
  // response (or while one is under way), otherwise what went wrong and
  // where. Unlike LastHttpEngineError() it belongs to the request object.
  TransferFailure LastFailure() const;

  HttpOptionValue GetOption(std::int32_t index) const;
  bool SetOption(std::int32_t index, const HttpOptionValue& value);

  // Milliseconds; 0 means no limit. Defaults: resolve 0, connect 60000,
  // send 30000, receive 30000. Send and receive limit the time without any
  // progress in that direction. Resolving and connecting share one budget
  // (their sum). -1 is taken as 0; false for other negative values. They
  // apply from the next Send on.
  bool SetTimeouts(std::int32_t resolve, std::int32_t connect, std::int32_t send,
                   std::int32_t receive);
  // Milliseconds the whole request may take, from Send to the last byte
  // of the answer, redirects included, however steadily it progresses; 0
  // (the default) means no limit. False for a negative value. Applies from
  // the next Send on; running out ends the request as kTimedOut with
  // TimeLimitKind::kTotal.
  bool SetTotalTimeout(std::int32_t milliseconds);
  // The largest response body taken, in bytes; 0 (the default) means no
  // limit. A response announcing or sending more ends the request as
  // kBodyTooLarge as soon as that is known, without storing the rest.
  // Applies from the next Send on.
  bool SetMaxResponseSize(std::uint64_t bytes);
  // setting 0 or 1: direct (no proxy, whatever the environment says); 2:
  // `server` ("host:port", or a proxy URL as SetProxyFromEnvironment
  // describes) with the `bypass` list (hosts separated by ";" or ",";
  // "*.example.com" bypasses the hosts of that domain), which replaces the
  // environment's no_proxy. False for another setting or an empty server.
  bool SetProxy(std::int32_t setting, std::string_view server, std::string_view bypass);
  // Proxies as curl takes them from the environment, read afresh for each
  // connection (a redirect to another scheme may take another one):
  // https_proxy or HTTPS_PROXY for https URLs, http_proxy (lower case
  // only: a CGI program gets HTTP_PROXY from a request's "Proxy:" header)
  // for http URLs, else all_proxy or ALL_PROXY; an empty variable counts as
  // unset. no_proxy or NO_PROXY lists the hosts reached directly: names
  // separated by commas (a name covers its subdomains, a leading dot
  // ignored), IP addresses with an optional /bits, or "*" for all. A
  // proxy is "host:port" or a URL (http://, https://, socks4://,
  // socks4a://, socks5://, socks5h://, with user:password@ if it asks for
  // them). Replaces an earlier SetProxy; SetProxy replaces this in turn.
  // Never fails on a usable request object.
  bool SetProxyFromEnvironment();
  // flags 0: for the server; 1: for the proxy. Any scheme the server
  // offers is answered (Basic, Digest, ...). False for other flags or an
  // empty user name.
  bool SetCredentials(std::string_view user, std::string_view password, std::int32_t flags);
  // A PEM file holding the client certificate (and its key); empty for
  // none. False when the file does not exist.
  bool SetClientCertificate(std::string_view pem_path);
  // Accepted and recorded; there is no automatic logon here.
  bool SetAutoLogonPolicy(std::int32_t policy);

  // True when both refer to the same request object.
  friend bool operator==(const HttpEngine&, const HttpEngine&) = default;

  class Request;

 private:
  std::shared_ptr<Request> request_;
};

// Why the calling thread's last engine call failed; empty when it succeeded.
std::string LastHttpEngineError();

}  // namespace shengxia::platform
