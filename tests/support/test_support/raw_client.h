#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shengxia::testing {

// One HTTP/1.1 response as it came on the wire.
struct RawResponse {
  int status = 0;
  std::string head;  // the status line and the header lines
  std::string body;
};

// The whole responses at the start of `bytes` (each framed by its
// Content-Length); a trailing partial one is left out.
inline std::vector<RawResponse> SplitResponses(std::string_view bytes) {
  std::vector<RawResponse> responses;
  for (;;) {
    const std::size_t head_end = bytes.find("\r\n\r\n");
    if (head_end == std::string_view::npos || !bytes.starts_with("HTTP/1.")) break;
    RawResponse response;
    response.head = std::string(bytes.substr(0, head_end));
    response.status = std::atoi(response.head.c_str() + 9);
    std::size_t length = 0;
    const std::size_t field = response.head.find("\r\nContent-Length:");
    if (field != std::string::npos) length = std::stoul(response.head.substr(field + 17));
    if (bytes.size() < head_end + 4 + length) break;
    response.body = std::string(bytes.substr(head_end + 4, length));
    bytes.remove_prefix(head_end + 4 + length);
    responses.push_back(std::move(response));
  }
  return responses;
}

// A plain TCP connection to 127.0.0.1 for sending exactly the bytes a test
// wants, as misbehaving clients do. Closed when the object goes.
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      Close();
    }
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  RawClient(RawClient&& other) noexcept : fd_(other.fd_), received_(std::move(other.received_)) {
    other.fd_ = -1;
  }
  ~RawClient() { Close(); }

  bool connected() const { return fd_ >= 0; }

  bool Send(std::string_view bytes) {
    while (!bytes.empty() && fd_ >= 0) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return fd_ >= 0;
  }

  // Reads until `count` whole responses have arrived, the server closed the
  // connection, or `timeout` passed; the responses received.
  std::vector<RawResponse> Responses(std::size_t count, std::chrono::milliseconds timeout) {
    const auto give_up = std::chrono::steady_clock::now() + timeout;
    while (SplitResponses(received_).size() < count && ReadSome(give_up)) {
    }
    return SplitResponses(received_);
  }

  // Whether the server closed the connection within `timeout` (anything it
  // sent first is kept for Responses).
  bool ClosedByServer(std::chrono::milliseconds timeout) {
    const auto give_up = std::chrono::steady_clock::now() + timeout;
    while (ReadSome(give_up)) {
    }
    return closed_;
  }

  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // Sends the end of the stream and goes on reading (a half-close).
  void StopSending() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
  }

 private:
  // False at the end of the stream, or when nothing came by `give_up` (a
  // `give_up` already past still takes what is there).
  bool ReadSome(std::chrono::steady_clock::time_point give_up) {
    const auto left = std::max(std::chrono::milliseconds(0),
                               std::chrono::duration_cast<std::chrono::milliseconds>(
                                   give_up - std::chrono::steady_clock::now()));
    if (fd_ < 0 || closed_) return false;
    pollfd readable{fd_, POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[16384];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) {
      closed_ = true;
      return false;
    }
    received_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  int fd_ = -1;
  bool closed_ = false;
  std::string received_;
};

}  // namespace shengxia::testing
