#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "test_support/fake_audio.h"
#include "test_support/loopback_server.h"

// A speech service for the command line's tests: its audio is real audio
// of the asked format whose samples are the bytes of the asked text, so
// that a test can read back which text ended up where.
namespace shengxia::cli::testing {

using shengxia::testing::AudioCarrying;
using shengxia::testing::TextCarriedBy;

struct ServiceBehaviour {
  // Each answer waits a random time up to this long.
  std::chrono::milliseconds most_delay{0};
  // Zero bytes of silence after each answer's text.
  std::size_t silence_bytes = 0;
};

// The loopback service. It records the request targets. A text holding
// "坏" gets an error answer, one holding "慢" waits three seconds first.
class FakeSpeechService {
 public:
  explicit FakeSpeechService(ServiceBehaviour behaviour = {}) : behaviour_(behaviour) {
    server_.server().Get("/stream/v1/tts", [this](const httplib::Request& request,
                                                  httplib::Response& response) {
      Answer(request, response);
    });
  }

  bool Start() { return server_.Start(); }
  // "http://127.0.0.1:PORT", the address --gateway takes.
  std::string Address() const { return server_.Url(""); }

  std::vector<std::string> Targets() {
    const std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  void Answer(const httplib::Request& request, httplib::Response& response) {
    std::chrono::milliseconds delay{0};
    {
      const std::lock_guard lock(mutex_);
      targets_.push_back(request.target);
      if (behaviour_.most_delay.count() > 0) {
        delay = std::chrono::milliseconds(
            std::uniform_int_distribution<long>(0, behaviour_.most_delay.count())(random_));
      }
    }
    std::this_thread::sleep_for(delay);
    const std::string text = request.get_param_value("text");
    if (text.find("坏") != std::string::npos) {
      response.status = 400;
      response.set_content(R"({"status":40000002,"message":"这一行不行"})",
                           "application/json; charset=utf-8");
      return;
    }
    if (text.find("慢") != std::string::npos) std::this_thread::sleep_for(std::chrono::seconds(3));
    const int rate = request.get_param_value("sample_rate") == "8000" ? 8000 : 16000;
    response.set_content(
        AudioCarrying(text, request.get_param_value("format"), rate, behaviour_.silence_bytes),
        "audio/mpeg");
  }

  ServiceBehaviour behaviour_;
  shengxia::testing::LoopbackServer server_;
  std::mutex mutex_;
  std::vector<std::string> targets_;
  std::mt19937 random_{std::random_device{}()};
};

}  // namespace shengxia::cli::testing
