#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gateway/service/synthesis_queue.h"
#include "gateway/service/tts_request.h"

// The gateway's HTTP side: GET /stream/v1/tts answers audio (status 200,
// Content-Type "audio/mpeg" whatever the format, as the real service does)
// or a JSON error; other methods there get 405, every other path a JSON
// 404. One thread serves every connection, so clients that stall or send
// their request a byte at a time cost a socket each and hold up nobody;
// a request head must arrive whole within a time limit. Pipelined requests
// are answered in order. One log line per request goes to the log sink
// (by default standard error, through a LogOutput that never waits); it
// never carries the request target, so appkey, token and text stay out of
// logs.
namespace shengxia::gateway {

struct GatewayOptions {
  std::string host = "127.0.0.1";
  int port = 18080;  // 0 picks a free port
  ExpectedCredentials credentials;
  std::size_t queue_capacity = 4;  // synthesis jobs allowed to wait
  // A request (its head and any body) must arrive within this from its
  // first byte, else it is answered 408 and the connection closed.
  std::chrono::milliseconds request_time_limit{10000};
  // A connection with no request under way is closed after this.
  std::chrono::milliseconds idle_time_limit{15000};
  // An answer whose writing makes no progress for this long is dropped.
  std::chrono::milliseconds write_time_limit{30000};
  // Connections served at once (fewer when the descriptor limit is low);
  // more wait to be accepted.
  std::size_t max_connections = 512;
  // A full gateway closes the connection idle the longest to take a new
  // one, once it has been idle this long: clients that only hold
  // connections open cannot lock the others out, and one that has just
  // connected has time to send its request.
  std::chrono::milliseconds evict_idle_after{2000};
  // Serve ends once no connection has been open and no synthesis under way
  // for this long; nullopt: serve until stopped.
  std::optional<std::chrono::milliseconds> exit_when_idle;
};

class GatewayServer {
 public:
  using LogSink = std::function<void(const std::string& line)>;

  GatewayServer(GatewayOptions options, SynthesisQueue::Synthesizer synthesize,
                LogSink log = nullptr);
  GatewayServer(const GatewayServer&) = delete;
  GatewayServer& operator=(const GatewayServer&) = delete;
  // Stops, and waits for a synthesis under way.
  ~GatewayServer();

  // Binds the listening socket. The port bound, or nullopt when the address
  // cannot be bound (in use, not local, not an address).
  std::optional<int> Bind();
  // Serves on the calling thread until Stop; false when it could not serve
  // (not bound). On return every connection is closed and waiting
  // synthesis jobs are dropped.
  bool Serve();
  // Ends Serve soon, from any thread. Idempotent.
  void Stop();
  // Waits up to `limit` for a synthesis under way to end; true when none
  // is under way.
  bool WaitForSynthesis(std::chrono::milliseconds limit);

 private:
  class Loop;
  std::unique_ptr<Loop> loop_;
};

}  // namespace shengxia::gateway
