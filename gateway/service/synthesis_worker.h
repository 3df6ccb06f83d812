#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/service/tts_request.h"
#include "gateway/service/unique_fd.h"

// The gateway's side of its synthesis worker, the process that runs the
// speech engine (see worker_loop.h). The engine is a C library fed with
// whatever text clients send, and some texts make it misbehave; in a process
// of its own, a crash or a hang of it costs the request that caused it, not
// the gateway and every other client. A worker that ended is replaced for
// the next request.
namespace shengxia::gateway {

class SynthesisWorker {
 public:
  using Report = std::function<void(const std::string& line)>;

  // `program`: the worker's executable file; `arguments`: its argument
  // list, the name it shows first. The worker gets its socket as standard
  // input and shares the gateway's standard output and error. `time_limit`:
  // the longest a synthesis, or a worker's start, may take. `report`
  // receives a line (never a text or a credential) when a worker ends
  // unexpectedly or is stopped for taking too long.
  SynthesisWorker(std::string program, std::vector<std::string> arguments,
                  std::chrono::milliseconds time_limit, Report report = nullptr);
  SynthesisWorker(const SynthesisWorker&) = delete;
  SynthesisWorker& operator=(const SynthesisWorker&) = delete;
  // Ends the worker. No Synthesize may be under way.
  ~SynthesisWorker();

  // Starts a worker unless one runs, and waits until its engine is ready.
  // False when none could be started (no program, the engine failed, no
  // answer within the time limit) or after Abandon.
  bool Start();

  // The audio for `request`, or nullopt when the engine could not make it,
  // the worker ended or broke (the next call starts another) or took longer
  // than the time limit (it is killed). One thread at a time.
  std::optional<std::string> Synthesize(const TtsRequest& request);

  // Any thread: kills the worker and starts no other; a Synthesize under
  // way returns nullopt at once.
  void Abandon();

 private:
  // Reaps the worker, after `grace` for one that is ending by itself (so
  // that its own exit status is seen) and killing it otherwise; `reason`
  // (unless empty) is reported with how it ended, unless it was abandoned.
  void End(std::string_view reason, std::chrono::milliseconds grace = {});

  const std::string program_;
  const std::vector<std::string> arguments_;
  const std::chrono::milliseconds time_limit_;
  Report report_;
  UniqueFd socket_;  // the gateway's end; used by the one calling thread
  // Guards the process id, so that Abandon never signals a process that was
  // already reaped (its id may belong to another by then).
  std::mutex mutex_;
  pid_t pid_ = -1;
  bool abandoned_ = false;
};

}  // namespace shengxia::gateway
