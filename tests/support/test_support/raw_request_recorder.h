#pragma once

#include <atomic>
#include <cctype>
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

// An HTTP server on 127.0.0.1 that keeps every request exactly as it came
// over the wire (request line, header lines, body) and answers each with
// one fixed response, for checking what a client sends: headers it must
// not invent, an empty header value, the exact body. Connections are
// served one at a time and may be kept alive. Bodies are read by their
// Content-Length (chunked uploads are not understood).
//
//   RawRequestRecorder recorder;
//   ASSERT_TRUE(recorder.Start());
//   ... send a request to recorder.Url("/path") ...
//   EXPECT_NE(recorder.Requests().at(0).find("\r\nX-Empty:\r\n"), std::string::npos);
class RawRequestRecorder {
 public:
  explicit RawRequestRecorder(
      std::string response = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
      : response_(std::move(response)) {}
  RawRequestRecorder(const RawRequestRecorder&) = delete;
  RawRequestRecorder& operator=(const RawRequestRecorder&) = delete;
  ~RawRequestRecorder() {
    stopping_ = true;
    if (thread_.joinable()) {
      thread_.join();
    }
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }

  bool Start() {
    fd_ = silent_listener_detail::BindLoopback(port_);
    if (fd_ < 0 || ::listen(fd_, 16) != 0) {
      return false;
    }
    thread_ = std::thread([this] { Serve(); });
    return true;
  }

  int port() const { return port_; }
  std::string Url(std::string_view path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

  // Every complete request so far, in arrival order.
  std::vector<std::string> Requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Waits up to 50 ms for `fd` to become readable, so that the loops notice
  // stopping_ in time.
  static bool Readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 50) > 0;
  }

  static std::size_t ContentLength(std::string_view head) {
    std::string lower(head);
    for (char& c : lower) {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::stoul(lower.substr(at + 17));
  }

  void Serve() {
    while (!stopping_) {
      if (!Readable(fd_)) {
        continue;
      }
      const int connection = ::accept(fd_, nullptr, nullptr);
      if (connection >= 0) {
        ServeConnection(connection);
        ::close(connection);
      }
    }
  }

  void ServeConnection(int connection) {
    std::string pending;
    char buffer[16384];
    while (!stopping_) {
      const std::size_t head_end = pending.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        const std::size_t total = head_end + 4 + ContentLength(pending.substr(0, head_end + 2));
        if (pending.size() >= total) {
          {
            const std::lock_guard lock(mutex_);
            requests_.push_back(pending.substr(0, total));
          }
          pending.erase(0, total);
          if (::send(connection, response_.data(), response_.size(), MSG_NOSIGNAL) < 0) {
            return;
          }
          continue;
        }
      }
      if (!Readable(connection)) {
        continue;
      }
      const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
      if (count <= 0) {
        return;  // the client closed the connection
      }
      pending.append(buffer, static_cast<std::size_t>(count));
    }
  }

  const std::string response_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace shengxia::testing
