/*
 * Opens the listening TCP socket and accepts clients on it. Listen resolves the host, binds the
 * first resolved address that accepts both bind and listen, and reports the port actually bound;
 * AcceptClient takes one pending connection and renders the peer's address as text for logging.
 */
#include "gateway/service/listener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <memory>

namespace shengxia::gateway {
namespace {

// Length of the kernel's queue of connections not yet accepted.
constexpr int kBacklog = 128;

// Frees the getaddrinfo list when the owning unique_ptr goes out of scope, on every return path of
// Listen.
struct AddressListDeleter {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

// Returns 0 when getsockname fails; otherwise reads the port from the IPv6 or IPv4 layout and
// converts it from network byte order.
int PortOf(int socket) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  }
  return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

std::string AddressText(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET6) {
    const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &ipv6.sin6_addr, text, sizeof text);
    std::string shown = "[";
    shown.append(text).append("]:").append(std::to_string(ntohs(ipv6.sin6_port)));
    return shown;
  }
  const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(address);
  inet_ntop(AF_INET, &ipv4.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(ipv4.sin_port));
}

}  // namespace

std::optional<Listener> Listen(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_NUMERICSERV makes getaddrinfo take the port string as a number, with no service-name
  // lookup.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    return std::nullopt;
  }
  const std::unique_ptr<addrinfo, AddressListDeleter> addresses(found);
  // Addresses are tried in resolver order; a socket that fails to bind or listen is dropped with
  // its UniqueFd and the next address is tried.
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    UniqueFd socket(::socket(address->ai_family,
                             address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                             address->ai_protocol));
    if (!socket) continue;
    const int on = 1;
    // Lets a restarted gateway bind a port still held by closed connections; its failure is
    // ignored.
    setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(socket.get(), address->ai_addr, address->ai_addrlen) != 0 ||
        listen(socket.get(), kBacklog) != 0) {
      continue;
    }
    // When port 0 was asked for, this reads back the port the kernel picked.
    const int bound_port = PortOf(socket.get());
    return Listener{std::move(socket), bound_port};
  }
  return std::nullopt;
}

UniqueFd AcceptClient(int listener, std::string& remote) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  UniqueFd client(accept4(listener, reinterpret_cast<sockaddr*>(&address), &size,
                          SOCK_NONBLOCK | SOCK_CLOEXEC));
  // On failure `remote` is left unchanged.
  if (!client) return client;
  const int on = 1;
  // Disables Nagle's delay, so small answers are sent at once rather than held back for more data.
  setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  remote = AddressText(address);
  return client;
}

}  // namespace shengxia::gateway
