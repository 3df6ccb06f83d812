#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "gateway/service/synthesis_queue.h"
#include "gateway/service/tts_request.h"

// The gateway's HTTP side: GET /stream/v1/tts answers audio (status 200,
// Content-Type "audio/mpeg" whatever the format, as the real service does)
// or a JSON error; every other path is a JSON 404. One log line per request
// goes to the log sink (standard error by default); it never carries the
// query, so appkey and token stay out of logs.
namespace shengxia::gateway {

struct GatewayOptions {
  std::string host = "127.0.0.1";
  int port = 18080;  // 0 picks a free port
  ExpectedCredentials credentials;
  std::size_t queue_capacity = 4;  // synthesis jobs allowed to wait
};

inline constexpr char kAudioContentType[] = "audio/mpeg";

class GatewayServer {
 public:
  using LogSink = std::function<void(const std::string& line)>;

  GatewayServer(GatewayOptions options, SynthesisQueue::Synthesizer synthesize,
                LogSink log = nullptr);
  GatewayServer(const GatewayServer&) = delete;
  GatewayServer& operator=(const GatewayServer&) = delete;
  ~GatewayServer();

  // Binds the listening socket. The port bound, or nullopt when the address
  // cannot be bound (in use, not local, not an address).
  std::optional<int> Bind();
  // Serves until Stop; false when it could not serve (not bound).
  bool Serve();
  // Ends Serve from any thread, signal-handling threads included; the
  // synthesis queue refuses new jobs. Idempotent.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace shengxia::gateway
