#pragma once

#include <sys/epoll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "gateway/service/request_head.h"
#include "gateway/service/synthesis_queue.h"
#include "gateway/service/unique_fd.h"

// One client's connection as the gateway's event loop keeps it: the bytes
// received and not yet used, the answer being written, where the
// connection stands and the request being answered. Used by the loop's
// thread only.
namespace shengxia::gateway {

class ClientConnection {
 public:
  using Clock = std::chrono::steady_clock;

  enum class State {
    kReading,       // waiting for a whole request
    kSynthesizing,  // its request waits for or undergoes synthesis
    kWriting,       // an answer is being written
    kLingering,     // answered and closing: the rest of what the client sends is dropped
  };

  // The request being answered, for its log line.
  struct Request {
    std::string method;
    std::string target;
    std::string summary;
    Clock::time_point started{};
    bool keep_alive = false;
    std::optional<SynthesisQueue::JobId> job;
  };

  ClientConnection(std::uint64_t id, UniqueFd socket, std::string remote, Clock::time_point now);

  std::uint64_t id() const { return id_; }
  int fd() const { return socket_.get(); }
  const std::string& remote() const { return remote_; }

  // Reads what the socket holds while fewer than `limit` bytes are
  // buffered (lingering: drops up to `limit` bytes); notes when the client
  // has closed its side. False when the connection broke.
  bool Receive(std::size_t limit);
  // The client sent its last byte (closed, or shut down its sending side).
  bool peer_closed() const { return peer_closed_; }
  // Writes as much of the answer as the socket takes. False when the
  // connection broke.
  bool Send(Clock::time_point now);
  bool AnswerSent() const { return written_ == output_.size(); }

  // Starts writing `bytes` as the answer.
  void Answer(std::string bytes, bool close_after, Clock::time_point now);
  // Half-closes the connection after its last answer; what the client still
  // sends is read and dropped until it closes or `until`.
  void Linger(Clock::time_point until);

  // The epoll events this connection waits for in its state.
  std::uint32_t WantedEvents(std::size_t read_limit) const;
  // Nothing under way: no request being read, waited for or answered.
  bool idle() const;
  // Bytes wait in the socket that were not read yet.
  bool HasUnreadBytes() const;

  State state = State::kReading;
  std::string input;                           // received, not yet used
  std::optional<Clock::time_point> head_started;  // first byte of the request being read
  std::size_t scanned = 0;  // input bytes in which no whole head was found (0: none looked at)
  // A whole head whose body is still arriving; the body is dropped as it
  // comes, never kept.
  std::optional<RequestHead> head_read;
  std::size_t body_left = 0;
  Clock::time_point last_progress;             // the last byte read or written
  Clock::time_point linger_until{};
  bool close_after_answer = false;
  std::uint32_t registered_events = 0;         // what epoll was last told
  Request request;

 private:
  std::uint64_t id_;
  UniqueFd socket_;
  std::string remote_;
  std::string output_;
  std::size_t written_ = 0;
  bool peer_closed_ = false;
};

}  // namespace shengxia::gateway
