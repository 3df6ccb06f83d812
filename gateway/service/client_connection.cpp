#include "gateway/service/client_connection.h"

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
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
  const bool dropping = state == State::kLingering;
  // What a lingering client floods in is drained a limit's worth per call,
  // so that it shares the loop with the others.
  std::size_t room = dropping ? limit : limit - std::min(limit, input.size());
  char chunk[kReadChunk];
  while (!peer_closed_ && room > 0) {
    const ssize_t count = ::recv(socket_.get(), chunk, std::min(sizeof chunk, room), 0);
    if (count > 0) {
      if (!dropping) input.append(chunk, static_cast<std::size_t>(count));
      room -= static_cast<std::size_t>(count);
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
  // Peer shutdown is watched in every state in which the connection reads:
  // a client that goes away while its request waits for synthesis cancels
  // it. A connection whose buffer is full cannot read the end of the stream
  // behind its bytes, and watching for it then would wake the loop without
  // end; such a client is found gone when its answer is written.
  std::uint32_t events = 0;
  if (!peer_closed_ && (state == State::kLingering || input.size() < read_limit)) {
    events |= EPOLLIN | EPOLLRDHUP;
  }
  if (state == State::kWriting && !AnswerSent()) events |= EPOLLOUT;
  return events;
}

bool ClientConnection::idle() const {
  return state == State::kReading && !head_started && input.empty() && !head_read;
}

bool ClientConnection::HasUnreadBytes() const {
  int count = 0;
  return ::ioctl(socket_.get(), FIONREAD, &count) == 0 && count > 0;
}

}  // namespace shengxia::gateway
