#pragma once

#include "gateway/service/synthesis_queue.h"

// The synthesis worker's side of its socket (see worker_protocol.h): the
// loop of the process that runs the speech engine for the gateway, so that
// a fault of the engine ends that process and not the gateway.
namespace shengxia::gateway {

// Tells the gateway on `fd` that the engine is ready, then answers each
// request with what `synthesize` gives, until the gateway closes the
// socket or sends what is not a request (0), or a reply cannot be written
// (1).
int ServeSynthesisWorker(int fd, const SynthesisQueue::Synthesizer& synthesize);

// Tells the gateway on `fd` that the engine could not start.
void RefuseSynthesisWorker(int fd);

}  // namespace shengxia::gateway
