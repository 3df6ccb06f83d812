#include "gateway/service/gateway_server.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "gateway/service/client_connection.h"
#include "gateway/service/gateway_routes.h"
#include "gateway/service/http_response.h"
#include "gateway/service/listener.h"
#include "gateway/service/log_output.h"
#include "gateway/service/request_head.h"
#include "gateway/service/request_log.h"

namespace shengxia::gateway {
namespace {

using Clock = ClientConnection::Clock;
using State = ClientConnection::State;

// epoll data of the two descriptors that are not connections; connection
// ids start above them.
constexpr std::uint64_t kListenerId = 0;
constexpr std::uint64_t kWakeId = 1;

// Bytes a connection may hold unread: enough to find any acceptable head
// whole, or to know that it is too large. Bodies are dropped as they come,
// so a connection costs this much whatever its client sends.
constexpr std::size_t kInputLimit = kMaxHeadSize + 1;
// How long a closing connection's remaining input is drained, so that the
// client reads its answer before the socket goes.
constexpr std::chrono::milliseconds kLingerTime{2000};
// The longest sleep of the loop, so that a missed wake-up costs little.
constexpr std::chrono::milliseconds kLongestWait{1000};
// Status logged for a request whose client left before its answer.
constexpr int kClientGone = 499;
// Descriptors kept for everything but connections: the standard streams,
// the listener, epoll, the wake-up, and whatever synthesis needs (a new
// worker's socket pair among them).
constexpr rlim_t kReservedDescriptors = 16;
// How long accepting waits after the process ran out of descriptors or
// memory for a connection, unless a connection closes first.
constexpr std::chrono::milliseconds kAcceptPause{250};

// The connections the process can hold open besides its own descriptors:
// `wanted`, or fewer when the descriptor limit is lower.
std::size_t ConnectionsWithinDescriptorLimit(std::size_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
  const rlim_t available =
      limit.rlim_cur > kReservedDescriptors ? limit.rlim_cur - kReservedDescriptors : 1;
  return std::max<std::size_t>(1, std::min<rlim_t>(wanted, available));
}

// Errors of accept that stay until something is freed: retrying at once
// would only spin.
bool OutOfResources(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

void DefaultLog(const std::string& line) { StandardErrorLog().Write(line); }

}  // namespace

class GatewayServer::Loop {
 public:
  Loop(GatewayOptions options, SynthesisQueue::Synthesizer synthesize, LogSink log)
      : options_(std::move(options)),
        log_(log ? std::move(log) : DefaultLog),
        epoll_(epoll_create1(EPOLL_CLOEXEC)),
        wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
        max_connections_(ConnectionsWithinDescriptorLimit(options_.max_connections)),
        queue_(std::move(synthesize), options_.queue_capacity) {}

  std::optional<int> Bind() {
    std::optional<Listener> listener = Listen(options_.host, options_.port);
    if (!listener) return std::nullopt;
    listener_ = std::move(listener->socket);
    return listener->port;
  }

  bool Serve() {
    if (!listener_ || !SetUp()) return false;
    idle_since_ = Clock::now();
    while (!stop_requested_.load()) {
      epoll_event events[64];
      const int ready = epoll_wait(epoll_.get(), events, 64, WaitMilliseconds(Clock::now()));
      if (ready < 0 && errno != EINTR) break;
      for (int i = 0; i < ready; ++i) {
        Dispatch(events[i]);
      }
      DeliverSynthesized();
      const Clock::time_point now = Clock::now();
      ExpireDeadlines(now);
      ResumeAccepting(now);
      if (IdleLongEnough(now)) {
        log_("no request for a while: ending");
        break;
      }
    }
    connections_.clear();
    queue_.Stop();
    return true;
  }

  void Stop() {
    stop_requested_.store(true);
    Wake();
  }

  bool WaitForSynthesis(std::chrono::milliseconds limit) { return queue_.WaitUntilIdle(limit); }

 private:
  bool SetUp() {
    if (!epoll_ || !wake_) return false;
    return Register(listener_.get(), kListenerId, EPOLLIN) && Register(wake_.get(), kWakeId, EPOLLIN);
  }

  bool Register(int fd, std::uint64_t id, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = id;
    return epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &event) == 0;
  }

  // Thread-safe: the descriptor does not change after construction.
  void Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_.get(), &one, sizeof one);
  }

  void Dispatch(const epoll_event& event) {
    if (event.data.u64 == kListenerId) {
      AcceptWaiting();
      return;
    }
    if (event.data.u64 == kWakeId) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t read = ::read(wake_.get(), &count, sizeof count);
      return;
    }
    const auto found = connections_.find(event.data.u64);
    if (found == connections_.end()) return;
    ClientConnection& connection = *found->second;
    const Clock::time_point now = Clock::now();
    // An error, or both directions shut: no answer can reach the client
    // any more (a lingering connection has seen the client's end).
    if ((event.events & (EPOLLERR | EPOLLHUP)) != 0) {
      Close(connection);
      return;
    }
    if ((event.events & (EPOLLIN | EPOLLRDHUP)) != 0) {
      if (!connection.Receive(kInputLimit)) {
        Close(connection);
        return;
      }
      // A client that leaves while its request waits for synthesis has
      // given up on it; one that closes after its last request still gets
      // the answers to what it sent whole.
      if (connection.peer_closed() &&
          (connection.state == State::kSynthesizing || connection.state == State::kLingering)) {
        Close(connection);
        return;
      }
    }
    if (connection.state == State::kWriting && (event.events & EPOLLOUT) != 0) {
      if (!connection.Send(now)) {
        Close(connection);
        return;
      }
    }
    Advance(connection, now);
  }

  // Takes the waiting connections while there is room. A full gateway
  // makes room by closing the connection idle the longest, so that clients
  // that only hold connections open cannot lock the others out.
  void AcceptWaiting() {
    for (;;) {
      const Clock::time_point now = Clock::now();
      const bool full = connections_.size() >= max_connections_;
      if (full && FindEvictable(now) == nullptr) break;
      std::string remote;
      UniqueFd socket = AcceptClient(listener_.get(), remote);
      if (!socket) {
        if (OutOfResources(errno)) accept_paused_until_ = now + kAcceptPause;
        break;
      }
      if (full) Close(*FindEvictable(now));
      const std::uint64_t id = next_id_++;
      auto connection =
          std::make_unique<ClientConnection>(id, std::move(socket), std::move(remote), Clock::now());
      connection->registered_events = connection->WantedEvents(kInputLimit);
      if (!Register(connection->fd(), id, connection->registered_events)) continue;
      connections_.emplace(id, std::move(connection));
    }
    UpdateListener();
  }

  // The idle connection that has been so the longest, or nullptr. One with
  // bytes waiting to be read is about to be busy, not idle.
  ClientConnection* FindIdlest() const {
    ClientConnection* idlest = nullptr;
    for (const auto& [id, connection] : connections_) {
      if (connection->idle() &&
          (idlest == nullptr || connection->last_progress < idlest->last_progress) &&
          !connection->HasUnreadBytes()) {
        idlest = connection.get();
      }
    }
    return idlest;
  }

  // The connection a full gateway may give up for a new one, or nullptr.
  ClientConnection* FindEvictable(Clock::time_point now) const {
    ClientConnection* idlest = FindIdlest();
    if (idlest == nullptr || now - idlest->last_progress < options_.evict_idle_after) {
      return nullptr;
    }
    return idlest;
  }

  // The listener is watched while a connection could be taken: the gateway
  // has room or an idle connection to give up, and accepting is not paused.
  // Otherwise new connections wait in the listen queue; when a connection
  // that is idle will be given up later, accepting pauses until then.
  void UpdateListener() {
    const Clock::time_point now = Clock::now();
    bool accepting = !accept_paused_until_ && connections_.size() < max_connections_;
    if (!accept_paused_until_ && !accepting) {
      if (const ClientConnection* idlest = FindIdlest()) {
        const Clock::time_point evictable = idlest->last_progress + options_.evict_idle_after;
        accepting = evictable <= now;
        if (!accepting) accept_paused_until_ = evictable;
      }
    }
    if (accepting == listener_accepting_) return;
    epoll_event event{};
    event.events = accepting ? static_cast<std::uint32_t>(EPOLLIN) : 0U;
    event.data.u64 = kListenerId;
    // Should the change fail, the next call tries again.
    if (epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, listener_.get(), &event) == 0) {
      listener_accepting_ = accepting;
    }
  }

  void ResumeAccepting(Clock::time_point now) {
    if (accept_paused_until_ && *accept_paused_until_ <= now) {
      accept_paused_until_.reset();
      UpdateListener();
    }
  }

  // Moves the connection on as far as it can go now: reads the requests it
  // has whole, answers or queues them, writes answers, and starts reading
  // the next (pipelined) request once an answer is out.
  void Advance(ClientConnection& connection, Clock::time_point now) {
    for (;;) {
      if (connection.state == State::kReading) {
        if (TakeRequest(connection, now)) continue;
        if (connection.peer_closed() && connection.state == State::kReading) {
          Close(connection);
          return;
        }
        break;
      }
      if (connection.state != State::kWriting) break;
      if (!connection.Send(now)) {
        Close(connection);
        return;
      }
      if (!connection.AnswerSent()) break;
      FinishAnswer(connection, now);
    }
    UpdateEvents(connection);
  }

  // Acts on the request at the start of the input when it is whole. False
  // when there is nothing to act on yet.
  bool TakeRequest(ClientConnection& connection, Clock::time_point now) {
    if (connection.input.empty()) return false;
    if (!connection.head_started) connection.head_started = now;
    if (!connection.head_read) {
      if (!WorthParsing(connection)) return false;
      HeadParse parsed = ParseRequestHead(connection.input);
      if (std::holds_alternative<NeedMoreBytes>(parsed)) {
        connection.scanned = connection.input.size();
        return false;
      }
      connection.scanned = 0;
      connection.request = {};
      connection.request.started = *connection.head_started;
      if (const auto* error = std::get_if<GatewayError>(&parsed)) {
        Respond(connection, ErrorResponse(*error), false, now);
        return true;
      }
      RequestHead& head = std::get<RequestHead>(parsed);
      connection.input.erase(0, head.head_size);
      connection.body_left = head.content_length;
      connection.head_read = std::move(head);
    }
    // The gateway takes no bodies: they are dropped as they arrive, and the
    // request is acted on once its last byte is in.
    const std::size_t dropped = std::min(connection.body_left, connection.input.size());
    connection.input.erase(0, dropped);
    connection.body_left -= dropped;
    if (connection.body_left > 0) return false;
    const RequestHead head = *std::move(connection.head_read);
    connection.head_read.reset();
    connection.request.method = head.method;
    connection.request.target = head.target;
    connection.request.keep_alive = head.keep_alive;

    Routed routed = RouteRequest(head, options_.credentials);
    if (auto* response = std::get_if<HttpResponse>(&routed)) {
      Respond(connection, std::move(*response), head.keep_alive, now);
      return true;
    }
    SynthesisJob& job = std::get<SynthesisJob>(routed);
    connection.request.summary = std::move(job.summary);
    const std::uint64_t id = connection.id();
    connection.request.job = queue_.Submit(std::move(job.request), [this, id](SynthesisQueue::Result audio) {
      PostSynthesized(id, std::move(audio));
    });
    if (!connection.request.job) {
      Respond(connection, BusyResponse(), head.keep_alive, now);
      return true;
    }
    connection.state = State::kSynthesizing;
    return false;
  }

  // Whether the bytes that came since the head was last found incomplete
  // can change that: they end a line, or pass a size limit. A client that
  // sends its head a byte at a time then costs a scan per line, not per byte.
  static bool WorthParsing(const ClientConnection& connection) {
    const std::string& input = connection.input;
    const std::size_t scanned = connection.scanned;
    const auto passes = [&](std::size_t limit) { return scanned <= limit && input.size() > limit; };
    return scanned == 0 || input.find('\n', scanned) != std::string::npos ||
           passes(kMaxRequestLine) || passes(kMaxHeadSize);
  }

  void Respond(ClientConnection& connection, const HttpResponse& response, bool keep_alive,
               Clock::time_point now) {
    connection.Answer(SerializeResponse(response, keep_alive), !keep_alive, now);
    LogRequest(connection, response.status, response.body.size(), now);
  }

  void FinishAnswer(ClientConnection& connection, Clock::time_point now) {
    connection.head_started.reset();
    if (connection.close_after_answer) {
      connection.Linger(now + kLingerTime);
      return;
    }
    connection.state = State::kReading;
    connection.last_progress = now;
    // An idle connection is room a full gateway can make.
    if (!listener_accepting_) UpdateListener();
  }

  void LogRequest(const ClientConnection& connection, int status, std::size_t body_bytes,
                  Clock::time_point now) {
    const ClientConnection::Request& request = connection.request;
    const RequestRecord record{
        .remote = connection.remote(),
        .method = request.method,
        .target = request.target,
        .status = status,
        .body_bytes = body_bytes,
        .elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - request.started),
        .summary = request.summary,
    };
    log_(RequestLogLine(record, std::time(nullptr)));
  }

  // Tells epoll what the connection now waits for; a connection that
  // cannot be watched as it must is closed rather than left to spin or
  // starve. The connection may be gone on return.
  void UpdateEvents(ClientConnection& connection) {
    const std::uint32_t wanted = connection.WantedEvents(kInputLimit);
    if (wanted == connection.registered_events) return;
    epoll_event event{};
    event.events = wanted;
    event.data.u64 = connection.id();
    if (epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, connection.fd(), &event) != 0) {
      Close(connection);
      return;
    }
    connection.registered_events = wanted;
  }

  // A connection that goes while its request waits for synthesis takes the
  // job out of the queue, and its request is logged as abandoned.
  void Close(ClientConnection& connection) {
    if (connection.state == State::kSynthesizing) {
      if (connection.request.job) queue_.Cancel(*connection.request.job);
      LogRequest(connection, kClientGone, 0, Clock::now());
    }
    epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, connection.fd(), nullptr);
    connections_.erase(connection.id());
    // A descriptor was freed: whatever accepting ran short of may be back.
    accept_paused_until_.reset();
    UpdateListener();
  }

  // Called on the queue's thread (or on this one while stopping).
  void PostSynthesized(std::uint64_t connection, SynthesisQueue::Result audio) {
    {
      const std::lock_guard lock(synthesized_mutex_);
      synthesized_.emplace_back(connection, std::move(audio));
    }
    Wake();
  }

  void DeliverSynthesized() {
    std::vector<std::pair<std::uint64_t, SynthesisQueue::Result>> ready;
    {
      const std::lock_guard lock(synthesized_mutex_);
      ready.swap(synthesized_);
    }
    for (auto& [id, audio] : ready) {
      const auto found = connections_.find(id);
      if (found == connections_.end()) continue;  // the client went away
      ClientConnection& connection = *found->second;
      if (connection.state != State::kSynthesizing) continue;
      const Clock::time_point now = Clock::now();
      Respond(connection, SynthesisResponse(audio), connection.request.keep_alive, now);
      Advance(connection, now);
    }
  }

  // Whether the gateway has had no connection for its idle limit. Any
  // open connection (a synthesis under way keeps its client's) restarts it.
  bool IdleLongEnough(Clock::time_point now) {
    if (!options_.exit_when_idle) return false;
    if (!connections_.empty()) {
      idle_since_ = now;
      return false;
    }
    return now - idle_since_ >= *options_.exit_when_idle;
  }

  // When the connection's current limit runs out; nullopt when none runs.
  std::optional<Clock::time_point> Deadline(const ClientConnection& connection) const {
    switch (connection.state) {
      case State::kReading:
        if (connection.head_started) return *connection.head_started + options_.request_time_limit;
        return connection.last_progress + options_.idle_time_limit;
      case State::kWriting:
        return connection.last_progress + options_.write_time_limit;
      case State::kLingering:
        return connection.linger_until;
      case State::kSynthesizing:
        break;
    }
    return std::nullopt;
  }

  int WaitMilliseconds(Clock::time_point now) const {
    Clock::time_point wake = now + kLongestWait;
    if (accept_paused_until_) wake = std::min(wake, *accept_paused_until_);
    for (const auto& [id, connection] : connections_) {
      if (const auto deadline = Deadline(*connection)) wake = std::min(wake, *deadline);
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now);
    return static_cast<int>(std::clamp<std::int64_t>(wait.count() + 1, 0, kLongestWait.count()));
  }

  void ExpireDeadlines(Clock::time_point now) {
    std::vector<std::uint64_t> expired;
    for (const auto& [id, connection] : connections_) {
      const auto deadline = Deadline(*connection);
      if (deadline && *deadline <= now) expired.push_back(id);
    }
    for (const std::uint64_t id : expired) {
      const auto found = connections_.find(id);
      if (found == connections_.end()) continue;
      ClientConnection& connection = *found->second;
      // A request that is late whole gets its answer; an idle, stuck or
      // closing connection just goes.
      if (connection.state == State::kReading && connection.head_started) {
        connection.head_read.reset();
        connection.request = {};
        connection.request.started = *connection.head_started;
        Respond(connection,
                ErrorResponse({408, error_code::kRequestTimeout, "请求没有在限定时间内完整送达"}),
                false, now);
        Advance(connection, now);
      } else {
        Close(connection);
      }
    }
  }

  GatewayOptions options_;
  LogSink log_;
  UniqueFd listener_;
  UniqueFd epoll_;
  UniqueFd wake_;
  const std::size_t max_connections_;
  bool listener_accepting_ = true;
  // Set while accepting waits: for descriptors or memory to be freed, or
  // for an idle connection to become one a full gateway may give up. A
  // connection that closes ends the wait.
  std::optional<Clock::time_point> accept_paused_until_;
  Clock::time_point idle_since_{};
  std::atomic<bool> stop_requested_{false};
  std::unordered_map<std::uint64_t, std::unique_ptr<ClientConnection>> connections_;
  std::uint64_t next_id_ = kWakeId + 1;
  std::mutex synthesized_mutex_;
  std::vector<std::pair<std::uint64_t, SynthesisQueue::Result>> synthesized_;
  // Last, so that it goes first: a synthesis that ends while the queue
  // stops still posts its result into the members above.
  SynthesisQueue queue_;
};

GatewayServer::GatewayServer(GatewayOptions options, SynthesisQueue::Synthesizer synthesize,
                             LogSink log)
    : loop_(std::make_unique<Loop>(std::move(options), std::move(synthesize), std::move(log))) {}

GatewayServer::~GatewayServer() { Stop(); }

std::optional<int> GatewayServer::Bind() { return loop_->Bind(); }

bool GatewayServer::Serve() { return loop_->Serve(); }

void GatewayServer::Stop() { loop_->Stop(); }

bool GatewayServer::WaitForSynthesis(std::chrono::milliseconds limit) {
  return loop_->WaitForSynthesis(limit);
}

}  // namespace shengxia::gateway
