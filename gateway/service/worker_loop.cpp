#include "gateway/service/worker_loop.h"

#include <optional>
#include <string>

#include "gateway/service/worker_protocol.h"

namespace shengxia::gateway {

int ServeSynthesisWorker(int fd, const SynthesisQueue::Synthesizer& synthesize) {
  if (!WriteAll(fd, std::string(1, kWorkerReady))) return 1;
  for (;;) {
    const std::optional<TtsRequest> request = ReadWorkerRequest(fd);
    // The gateway closing its end is the normal way to end; anything else
    // unreadable leaves the stream out of step, so the worker goes too.
    if (!request) return 0;
    if (!WriteAll(fd, EncodeWorkerReply(synthesize(*request)))) return 1;
  }
}

void RefuseSynthesisWorker(int fd) { WriteAll(fd, std::string(1, kWorkerEngineFailed)); }

}  // namespace shengxia::gateway
