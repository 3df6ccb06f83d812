// shengxia-gateway: speaks the synthesis service's interface on loopback with
// speech made on this machine, so that the program works without an account
// or a network. See UsageText for the options.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "gateway/service/command_line.h"
#include "gateway/service/gateway_server.h"
#include "gateway/speech/speech_engine.h"
#include "gateway/speech/speech_pipeline.h"

namespace {

using namespace shengxia::gateway;

constexpr std::chrono::milliseconds kSynthesisGrace{1000};

speech::SpeechSettings SettingsOf(const TtsRequest& request) {
  speech::SpeechSettings settings;
  settings.voice = request.engine_voice;
  settings.volume = request.volume;
  settings.speech_rate = request.speech_rate;
  settings.pitch_rate = request.pitch_rate;
  return settings;
}

int Run(const GatewayOptions& options) {
  // SIGINT and SIGTERM are taken by one thread with sigwait; every thread
  // started from here on inherits the blocked mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  std::unique_ptr<speech::SpeechEngine> engine = speech::SpeechEngine::Open();
  if (!engine) {
    std::fputs(
        "shengxia-gateway: the speech engine could not start (is espeak-ng-data installed?)\n",
        stderr);
    return 1;
  }
  GatewayServer server(options, [&engine](const TtsRequest& request) {
    return speech::SynthesizeAudio(*engine, request.text, SettingsOf(request), request.format,
                                   request.sample_rate);
  });
  const std::optional<int> port = server.Bind();
  if (!port) {
    std::fprintf(stderr, "shengxia-gateway: cannot listen on %s:%d\n", options.host.c_str(),
                 options.port);
    return 1;
  }
  std::fprintf(stderr, "shengxia-gateway: listening on http://%s:%d\n", options.host.c_str(),
               *port);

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
  pthread_kill(signal_watch.native_handle(), SIGTERM);
  signal_watch.join();
  // The speech engine cannot be interrupted: a synthesis still under way
  // shortly after the stop is abandoned with the process rather than
  // waited for, so that a stop never takes long.
  if (!server.WaitForSynthesis(kSynthesisGrace)) {
    std::fputs("shengxia-gateway: stopped, abandoning a synthesis under way\n", stderr);
    std::fflush(stderr);
    std::_Exit(0);
  }
  std::fputs("shengxia-gateway: stopped\n", stderr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const CommandLine command_line = ParseCommandLine(arguments);
  if (std::holds_alternative<ShowUsage>(command_line)) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (const auto* error = std::get_if<CommandLineError>(&command_line)) {
    std::fprintf(stderr, "shengxia-gateway: %s\n%s", error->message.c_str(), UsageText().c_str());
    return 2;
  }
  return Run(std::get<GatewayOptions>(command_line));
}
