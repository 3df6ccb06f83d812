#include "gateway/service/client_connection.h"

#include <sys/socket.h>

#include <cerrno>
#include <utility>

namespace shengxia::gateway {
namespace {

constexpr std::size_t kReadChunk = 16 * 1024;

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

ClientConnection::ClientConnection(std::uint64_t id, UniqueFd socket, std::string remote,
                                   Clock::time_point now)
    : last_progress(now), id_(id), socket_(std::move(socket)), remote_(std::move(remote)) {}

bool ClientConnection::Receive(std::size_t limit) {
  char chunk[kReadChunk];
  while (!peer_closed_ && (input.size() < limit || state == State::kLingering)) {
    const ssize_t count = ::recv(socket_.get(), chunk, sizeof chunk, 0);
    if (count > 0) {
      if (state != State::kLingering) input.append(chunk, static_cast<std::size_t>(count));
      last_progress = Clock::now();
      continue;
    }
    if (count == 0) {
      peer_closed_ = true;
      return true;
    }
    if (errno == EINTR) continue;
    return WouldBlock(errno);
  }
  return true;
}

bool ClientConnection::Send(Clock::time_point now) {
  while (written_ < output_.size()) {
    const ssize_t count = ::send(socket_.get(), output_.data() + written_,
                                 output_.size() - written_, MSG_NOSIGNAL);
    if (count > 0) {
      written_ += static_cast<std::size_t>(count);
      last_progress = now;
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    return count < 0 && WouldBlock(errno);
  }
  output_.clear();
  written_ = 0;
  return true;
}

void ClientConnection::Answer(std::string bytes, bool close_after, Clock::time_point now) {
  output_ = std::move(bytes);
  written_ = 0;
  close_after_answer = close_after;
  last_progress = now;
  state = State::kWriting;
}

void ClientConnection::Linger(Clock::time_point until) {
  ::shutdown(socket_.get(), SHUT_WR);
  input.clear();
  linger_until = until;
  state = State::kLingering;
}

std::uint32_t ClientConnection::WantedEvents(std::size_t read_limit) const {
  // Peer shutdown is watched in every state: a client that goes away while
  // its request waits for synthesis cancels it.
  std::uint32_t events = 0;
  if (!peer_closed_) {
    events |= EPOLLRDHUP;
    if (state == State::kLingering || input.size() < read_limit) events |= EPOLLIN;
  }
  if (state == State::kWriting && !AnswerSent()) events |= EPOLLOUT;
  return events;
}

}  // namespace shengxia::gateway
