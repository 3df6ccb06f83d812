/*
 * Blocks SIGINT, SIGTERM and SIGPIPE in the calling thread, and threads started later inherit that
 * mask. One detached thread then waits for a stop signal, deletes the temporary files, silences
 * the progress line and exits.
 */
#include "cli/stop_signals.h"

#include <cstdlib>
#include <thread>

#include <pthread.h>
#include <signal.h>

namespace shengxia::cli {
namespace {

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

}  // namespace

void BlockStopSignals() {
  sigset_t blocked = StopSignals();
  sigaddset(&blocked, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

void WatchStopSignals(TemporaryFiles& temporaries, ProgressLine& progress) {
  std::thread([&temporaries, &progress] {
    const sigset_t signals = StopSignals();
    int received = 0;
    // Retries if sigwait returns an error.
    while (sigwait(&signals, &received) != 0) {
    }
    temporaries.DeleteAll();
    progress.Stop();
    // Exits with 128 plus the signal number: 130 for SIGINT, 143 for SIGTERM. _Exit skips
    // destructors and atexit handlers.
    std::_Exit(128 + received);
  }).detach();
}

}  // namespace shengxia::cli
