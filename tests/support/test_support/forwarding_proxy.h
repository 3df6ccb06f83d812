#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <httplib.h>

#include "test_support/loopback_server.h"

namespace shengxia::testing {

namespace forwarding_proxy_detail {

inline std::string Base64(std::string_view text) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  std::size_t i = 0;
  for (; i + 2 < text.size(); i += 3) {
    const unsigned group = static_cast<unsigned char>(text[i]) << 16 |
                           static_cast<unsigned char>(text[i + 1]) << 8 |
                           static_cast<unsigned char>(text[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) {
      encoded += kDigits[group >> shift & 0x3F];
    }
  }
  if (const std::size_t rest = text.size() - i; rest > 0) {
    unsigned group = static_cast<unsigned char>(text[i]) << 16;
    if (rest == 2) {
      group |= static_cast<unsigned char>(text[i + 1]) << 8;
    }
    encoded += kDigits[group >> 18 & 0x3F];
    encoded += kDigits[group >> 12 & 0x3F];
    encoded += rest == 2 ? kDigits[group >> 6 & 0x3F] : '=';
    encoded += '=';
  }
  return encoded;
}

inline bool IsHopByHop(const std::string& name) {
  static constexpr std::string_view kNames[] = {
      "connection", "keep-alive",        "proxy-authorization", "proxy-connection",
      "te",         "transfer-encoding", "upgrade",             "host",
      "content-length"};
  std::string lower = name;
  for (char& c : lower) {
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  for (const std::string_view hop : kNames) {
    if (lower == hop) {
      return true;
    }
  }
  return false;
}

}  // namespace forwarding_proxy_detail

// A minimal forwarding HTTP proxy on 127.0.0.1 for tests: it takes
// absolute-form requests ("GET http://host:port/path HTTP/1.1"), sends
// them on to their server with httplib::Client and hands back the answer.
// No CONNECT, so no https through it: a tunnel request gets an error
// answer (a refused tunnel). With RequireCredentials it answers 407 (with
// a Basic challenge) unless the request carries
// "Proxy-Authorization: Basic ..." for exactly that user and password.
// Route sends the requests for one origin to another server, so that a
// test can name a service by a host that does not resolve.
//
//   ForwardingProxy proxy;
//   proxy.RequireCredentials("user", "secret");
//   proxy.Route("tts.invalid:18080", service.HostAndPort());
//   ASSERT_TRUE(proxy.Start());
//   ... use proxy.HostAndPort() as the proxy ...
//   EXPECT_EQ(proxy.forwarded(), 1);
//   EXPECT_EQ(proxy.Targets()[0], "http://tts.invalid:18080/path");
class ForwardingProxy {
 public:
  ForwardingProxy() {
    const auto forward = [this](const httplib::Request& request, httplib::Response& response) {
      Handle(request, response);
    };
    httplib::Server& server = server_.server();
    server.Get(".*", forward);
    server.Post(".*", forward);
    server.Put(".*", forward);
    server.Patch(".*", forward);
    server.Delete(".*", forward);
    server.Options(".*", forward);
  }

  // Call before Start.
  void RequireCredentials(std::string_view user, std::string_view password) {
    expected_authorization_ =
        "Basic " + forwarding_proxy_detail::Base64(std::string(user) + ":" + std::string(password));
  }

  // Call before Start: requests for `origin` ("host:port" as their URL
  // writes it) are sent to `destination` ("127.0.0.1:PORT") instead.
  void Route(std::string_view origin, std::string_view destination) {
    routes_[std::string(origin)] = std::string(destination);
  }

  bool Start() { return server_.Start(); }
  std::string HostAndPort() const { return server_.HostAndPort(); }
  // "http://127.0.0.1:PORT", the proxy as a URL.
  std::string Url() const { return "http://" + HostAndPort(); }

  // The targets of the requests that reached it (forwarded, challenged or
  // refused), in the order they came: "http://host:port/path?query".
  std::vector<std::string> Targets() const {
    const std::lock_guard lock(mutex_);
    return targets_;
  }

  // Requests sent on to a server (those refused with 407 not counted).
  int forwarded() const { return forwarded_.load(); }
  // Requests refused for want of the right credentials.
  int challenged() const { return challenged_.load(); }

 private:
  void Handle(const httplib::Request& request, httplib::Response& response) {
    {
      const std::lock_guard lock(mutex_);
      targets_.push_back(request.target);
    }
    if (expected_authorization_ &&
        request.get_header_value("Proxy-Authorization") != *expected_authorization_) {
      ++challenged_;
      response.status = 407;
      response.set_header("Proxy-Authenticate", "Basic realm=\"test proxy\"");
      response.set_content("proxy credentials required", "text/plain");
      return;
    }
    constexpr std::string_view kScheme = "http://";
    const std::string_view target = request.target;
    if (!target.starts_with(kScheme)) {
      response.status = 400;
      response.set_content("only absolute http URLs are forwarded", "text/plain");
      return;
    }
    const std::size_t path_start = target.find('/', kScheme.size());
    std::string origin(target.substr(0, path_start));
    if (const auto route = routes_.find(origin.substr(kScheme.size())); route != routes_.end()) {
      origin = std::string(kScheme) + route->second;
    }
    const std::string path(path_start == std::string_view::npos ? std::string_view("/")
                                                                : target.substr(path_start));

    httplib::Request onward;
    onward.method = request.method;
    onward.path = path;
    onward.body = request.body;
    for (const auto& [name, value] : request.headers) {
      if (!forwarding_proxy_detail::IsHopByHop(name) && name != "REMOTE_ADDR" &&
          name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT") {
        onward.headers.emplace(name, value);
      }
    }
    if (!onward.has_header("Accept-Encoding")) {
      onward.headers.emplace("Accept-Encoding", "identity");
    }
    httplib::Client client(origin);
    client.set_decompress(false);
    const httplib::Result answer = client.send(onward);
    if (!answer) {
      response.status = 502;
      response.set_content("the server could not be reached", "text/plain");
      return;
    }
    ++forwarded_;
    response.status = answer->status;
    for (const auto& [name, value] : answer->headers) {
      if (!forwarding_proxy_detail::IsHopByHop(name) && name != "Content-Type") {
        response.headers.emplace(name, value);
      }
    }
    if (answer->has_header("Content-Type")) {
      response.set_content(answer->body, answer->get_header_value("Content-Type"));
    } else {
      response.body = answer->body;
    }
  }

  LoopbackServer server_;
  std::optional<std::string> expected_authorization_;
  std::map<std::string, std::string> routes_;  // set before Start, read only after
  mutable std::mutex mutex_;
  std::vector<std::string> targets_;
  std::atomic<int> forwarded_{0};
  std::atomic<int> challenged_{0};
};

}  // namespace shengxia::testing
