#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "test_support/silent_listener.h"

namespace shengxia::testing {

// One client connection of a ScriptedServer, as its script sees it.
class ScriptedConnection {
 public:
  ScriptedConnection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

  // Writes all of `bytes`; false when the client is gone or the server
  // stops.
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      if (stopping_) return false;
      pollfd entry{fd_, POLLOUT, 0};
      if (::poll(&entry, 1, 50) <= 0) continue;
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // Waits `duration`, or less when the server stops (then false).
  bool Pause(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
      if (stopping_) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !stopping_;
  }

 private:
  int fd_;
  const std::atomic<bool>& stopping_;
};

// A server on 127.0.0.1 that answers each request with whatever its script
// writes on the raw socket, for answers no well-behaved HTTP library would
// give: a body without end, a byte now and then, a broken header, no HTTP
// at all. Each connection is served on a thread of its own; its first
// request head (up to the blank line) goes to the script, which writes the
// answer, and the connection is closed when the script returns.
//
//   ScriptedServer server([](const std::string& request, ScriptedConnection& client) {
//     client.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
//   });
//   ASSERT_TRUE(server.Start());
//
// The destructor stops every script at its next Send or Pause and joins
// the threads.
class ScriptedServer {
 public:
  using Script = std::function<void(const std::string& request, ScriptedConnection& client)>;

  explicit ScriptedServer(Script script) : script_(std::move(script)) {}
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;
  ~ScriptedServer() {
    stopping_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> clients;
    {
      const std::lock_guard lock(mutex_);
      clients.swap(clients_);
    }
    for (std::thread& client : clients) client.join();
    if (fd_ >= 0) ::close(fd_);
  }

  bool Start() {
    fd_ = silent_listener_detail::BindLoopback(port_);
    if (fd_ < 0 || ::listen(fd_, 64) != 0) return false;
    acceptor_ = std::thread([this] { Accept(); });
    return true;
  }

  int port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string Url(std::string_view path = "/") const {
    return "http://" + Address() + std::string(path);
  }
  // Request heads received so far.
  int requests() const { return requests_; }

 private:
  void Accept() {
    while (!stopping_) {
      pollfd entry{fd_, POLLIN, 0};
      if (::poll(&entry, 1, 50) <= 0) continue;
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      const std::lock_guard lock(mutex_);
      clients_.emplace_back([this, client] { Serve(client); });
    }
  }

  void Serve(int client) {
    std::string head;
    char buffer[4096];
    while (!stopping_ && head.find("\r\n\r\n") == std::string::npos) {
      pollfd entry{client, POLLIN, 0};
      if (::poll(&entry, 1, 50) <= 0) continue;
      const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
      if (count <= 0) break;
      head.append(buffer, static_cast<std::size_t>(count));
    }
    if (head.find("\r\n\r\n") != std::string::npos) {
      ++requests_;
      ScriptedConnection connection(client, stopping_);
      script_(head, connection);
    }
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
  }

  Script script_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  int fd_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> clients_;
};

}  // namespace shengxia::testing
