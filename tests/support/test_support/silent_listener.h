#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace shengxia::testing {

namespace silent_listener_detail {

// A TCP socket bound to 127.0.0.1 on a port the system picks; -1 and 0 on
// failure.
inline int BindLoopback(int& port) {
  port = 0;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return -1;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace silent_listener_detail

// A server that accepts connections and never answers: the socket listens
// on 127.0.0.1 but nobody calls accept, so the system completes each
// handshake and takes in what the client sends (until its buffers fill)
// and nothing ever comes back. For time-out tests.
class SilentListener {
 public:
  SilentListener() {
    fd_ = silent_listener_detail::BindLoopback(port_);
    if (fd_ >= 0 && ::listen(fd_, 16) != 0) {
      ::close(fd_);
      fd_ = -1;
      port_ = 0;
    }
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  ~SilentListener() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }

  bool listening() const { return fd_ >= 0; }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback port on which nothing listens (it was free a moment ago), for
// "connection refused"; 0 when no port could be had.
inline int UnusedLoopbackPort() {
  int port = 0;
  const int fd = silent_listener_detail::BindLoopback(port);
  if (fd < 0) {
    return 0;
  }
  ::close(fd);
  return port;
}

}  // namespace shengxia::testing
