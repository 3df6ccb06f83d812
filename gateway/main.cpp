// shengxia-gateway: speaks the synthesis service's interface on loopback with
// speech made on this machine, so that the program works without an account
// or a network. See UsageText for the options.

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "gateway/service/command_line.h"
#include "gateway/service/gateway_server.h"
#include "gateway/service/log_output.h"
#include "gateway/service/synthesis_worker.h"
#include "gateway/service/worker_loop.h"
#include "gateway/speech/speech_engine.h"
#include "gateway/speech/speech_pipeline.h"

namespace {

using namespace shengxia::gateway;

// The argument that makes the program the gateway's synthesis worker, with
// its socket on standard input; the gateway starts it so, never a user.
constexpr char kWorkerArgument[] = "--synthesis-worker";
// The longest text at the slowest rate, about two minutes of speech, takes
// seconds (some 25 s in a sanitizer build on a busy machine). The program
// gives up on an answer after 120 s by default; a synthesis still running
// then is stuck.
constexpr std::chrono::seconds kSynthesisTimeLimit{120};

speech::SpeechSettings SettingsOf(const TtsRequest& request) {
  speech::SpeechSettings settings;
  settings.voice = request.engine_voice;
  settings.volume = request.volume;
  settings.speech_rate = request.speech_rate;
  settings.pitch_rate = request.pitch_rate;
  return settings;
}

// Once serving, the gateway writes to standard error only through the log
// that never waits for its reader.
void Report(const std::string& line) { StandardErrorLog().Write("shengxia-gateway: " + line); }

int RunSynthesisWorker() {
  // Ctrl-C in a terminal reaches the whole process group; the gateway
  // decides when its worker ends.
  sigset_t none;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, nullptr);
  signal(SIGINT, SIG_IGN);
  std::unique_ptr<speech::SpeechEngine> engine = speech::SpeechEngine::Open();
  if (!engine) {
    RefuseSynthesisWorker(STDIN_FILENO);
    return 1;
  }
  return ServeSynthesisWorker(STDIN_FILENO, [&engine](const TtsRequest& request) {
    return speech::SynthesizeAudio(*engine, request.text, SettingsOf(request), request.format,
                                   request.sample_rate);
  });
}

int Run(const GatewayOptions& options, const std::string& program_name) {
  // SIGINT and SIGTERM are taken by one thread with sigwait; every thread
  // started from here on inherits the blocked mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // A log read through a pipe that closes (shengxia-gateway 2>&1 | head)
  // must not end the gateway.
  signal(SIGPIPE, SIG_IGN);

  // The worker is this very program, even should its file be replaced
  // while the gateway runs.
  SynthesisWorker worker("/proc/self/exe", {program_name, kWorkerArgument}, kSynthesisTimeLimit,
                         Report);
  if (!worker.Start()) {
    std::fputs("shengxia-gateway: 语音引擎无法启动（是否已安装 espeak-ng-data？）\n", stderr);
    return 1;
  }
  GatewayServer server(options,
                       [&worker](const TtsRequest& request) { return worker.Synthesize(request); });
  const std::optional<int> port = server.Bind();
  if (!port) {
    std::fprintf(stderr, "shengxia-gateway: 无法监听 %s:%d\n", options.host.c_str(), options.port);
    return 1;
  }
  Report("listening on http://" + options.host + ":" + std::to_string(*port));

  // Every stop signal asks the server to stop (a second one helps should the
  // first arrive before the server began to serve); once Serve has returned,
  // the signal sent from below ends the thread.
  std::atomic<bool> served{false};
  std::thread signal_watch([&server, &stop_signals, &served] {
    for (;;) {
      int signal_number = 0;
      sigwait(&stop_signals, &signal_number);
      if (served) return;
      server.Stop();
    }
  });
  server.Serve();
  served = true;
  server.Stop();
  // A synthesis under way is abandoned with its worker, so that a stop
  // never waits for the engine.
  worker.Abandon();
  pthread_kill(signal_watch.native_handle(), SIGTERM);
  signal_watch.join();
  Report("stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A program may be started with no arguments at all, not even its name.
  const std::string program_name = argc > 0 ? argv[0] : "shengxia-gateway";
  const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  if (arguments.size() == 1 && arguments[0] == kWorkerArgument) return RunSynthesisWorker();
  const shengxia::platform::Result<GatewayCommand> command = ParseCommandLine(arguments);
  if (!command) {
    std::fprintf(stderr, "shengxia-gateway: %s\n%s", command.failure().message.c_str(),
                 UsageText().c_str());
    return 2;
  }
  if (std::holds_alternative<ShowUsage>(*command)) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  return Run(std::get<GatewayOptions>(*command), program_name);
}
