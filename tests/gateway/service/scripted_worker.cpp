// A synthesis worker for the tests: it runs the gateway's own worker loop,
// with a "synthesis" that the text of each request scripts, so that the
// tests can make a worker crash, hang or break off at will.
//
//   scripted_worker [--engine-fails | --never-ready] [--mark-hang PATH]
//
// Texts: "crash" aborts, "quit" ends the process (status 3), "hang" never returns
// (creating PATH first, when given), "half" writes half a reply and ends,
// "fail" fails, "pid" answers the process id, "bytes:N" answers N bytes
// (byte i is i % 251); anything else answers the request's fields.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "audio/audio_format.h"
#include "gateway/service/worker_loop.h"
#include "gateway/service/worker_protocol.h"

namespace {

using shengxia::gateway::SynthesisQueue;
using shengxia::gateway::TtsRequest;

SynthesisQueue::Result Script(const TtsRequest& request, const char* hang_mark) {
  const std::string& text = request.text;
  if (text == "crash") std::abort();
  if (text == "quit") std::_Exit(3);
  if (text == "hang") {
    if (hang_mark != nullptr) ::close(::open(hang_mark, O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    for (;;) ::pause();
  }
  if (text == "half") {
    // A reply announcing 16 bytes, with 3 of them.
    shengxia::gateway::WriteAll(STDIN_FILENO, std::string_view("\x01\x10\0\0\0\0\0\0\0abc", 12));
    std::_Exit(0);
  }
  if (text == "fail") return std::nullopt;
  if (text == "pid") return std::to_string(::getpid());
  if (text.starts_with("bytes:")) {
    std::string bytes(std::strtoul(text.c_str() + 6, nullptr, 10), '\0');
    for (std::size_t index = 0; index < bytes.size(); ++index) {
      bytes[index] = static_cast<char>(index % 251);
    }
    return bytes;
  }
  return text + "|" + request.engine_voice.language + "|" + request.engine_voice.variant + "|" +
         std::to_string(request.volume) + "|" + std::to_string(request.speech_rate) + "|" +
         std::to_string(request.pitch_rate) + "|" + std::string(shengxia::audio::FormatName(request.format)) + "|" +
         std::to_string(request.sample_rate);
}

}  // namespace

int main(int argc, char** argv) {
  const char* hang_mark = nullptr;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (argument == "--engine-fails") {
      shengxia::gateway::RefuseSynthesisWorker(STDIN_FILENO);
      return 1;
    }
    if (argument == "--never-ready") {
      for (;;) ::pause();
    }
    if (argument == "--mark-hang" && index + 1 < argc) hang_mark = argv[++index];
  }
  return shengxia::gateway::ServeSynthesisWorker(
      STDIN_FILENO, [hang_mark](const TtsRequest& request) { return Script(request, hang_mark); });
}
