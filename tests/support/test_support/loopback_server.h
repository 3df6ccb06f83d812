#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <httplib.h>

namespace shengxia::testing {

// A real HTTP server for tests: an httplib::Server (or httplib::SSLServer
// for TLS) listening on 127.0.0.1 on a port the system picks, served by a
// thread of its own.
//
//   LoopbackServer server;
//   server.server().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
//     res.set_content("hi", "text/plain");
//   });
//   ASSERT_TRUE(server.Start());
//   ... request server.Url("/hello") ...
//
// Register handlers before Start (httplib does not allow it later). Start
// returns once the server accepts connections. The destructor stops the
// server and joins its thread; it waits for handlers still running, so
// handlers that block must be released first. Idle keep-alive connections
// are dropped after one second (httplib's default is five), which keeps
// that wait short when a client outlives the server. Responses go out
// without Nagle's delay, as a production server's would.
class LoopbackServer {
 public:
  // Plain HTTP.
  LoopbackServer() : LoopbackServer(std::make_unique<httplib::Server>(), false) {}

  // HTTPS with the PEM `certificate` and `private_key`. With
  // `client_authority` (a PEM certificate) the server also demands a client
  // certificate issued by it, or equal to it when it is self-signed.
  LoopbackServer(const std::filesystem::path& certificate, const std::filesystem::path& private_key,
                 const std::filesystem::path& client_authority = {})
      : LoopbackServer(std::make_unique<httplib::SSLServer>(
                           certificate.c_str(), private_key.c_str(),
                           client_authority.empty() ? nullptr : client_authority.c_str()),
                       true) {}

  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer() { Stop(); }

  httplib::Server& server() { return *server_; }

  // Binds a free port and starts serving. False when the server could not
  // be set up (a TLS server with unreadable files, say) or did not come up
  // within five seconds.
  bool Start() {
    if (!server_->is_valid()) {
      return false;
    }
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
      return false;
    }
    thread_ = std::thread([this] {
      server_->listen_after_bind();
      served_ = true;
    });
    // The socket already listens after binding; stop() works only once the
    // accept loop runs, so wait for that.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_->is_running()) {
      if (std::chrono::steady_clock::now() > give_up) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Stops accepting, waits for the handlers under way and joins the thread.
  // Idempotent.
  void Stop() {
    if (!thread_.joinable()) {
      return;
    }
    // stop() does nothing before the accept loop runs, so repeat it until
    // the loop has ended (it may come up late after Start gave up).
    while (!served_) {
      server_->stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread_.join();
  }

  int port() const { return port_; }
  bool tls() const { return tls_; }
  // "http://127.0.0.1:PORT" (or https) followed by `path`.
  std::string Url(std::string_view path = "/") const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
           std::string(path);
  }
  // "127.0.0.1:PORT", as proxy settings name a server.
  std::string HostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  LoopbackServer(std::unique_ptr<httplib::Server> server, bool tls)
      : server_(std::move(server)), tls_(tls) {
    server_->set_keep_alive_timeout(1);
    // httplib writes a response's head and body separately; with Nagle's
    // algorithm the body would wait for the client's delayed ACK.
    server_->set_tcp_nodelay(true);
  }

  std::unique_ptr<httplib::Server> server_;
  bool tls_;
  int port_ = -1;
  std::atomic<bool> served_{false};
  std::thread thread_;
};

}  // namespace shengxia::testing
