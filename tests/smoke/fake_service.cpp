// A stand-in synthesis service for the smoke and install tests: answers
// every /stream/v1/tts request with a small audio/mpeg body of the asked
// format whose samples carry the asked voice, prints its port and serves
// until standard input closes.
//   fake_service [ANSWER_FILE]
// With ANSWER_FILE, each answer's body is also written there before it is
// sent, so that a test can compare what the program saved with it.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include <httplib.h>

#include "test_support/fake_audio.h"
#include "test_support/loopback_server.h"

int main(int argc, char** argv) {
  const std::string answer_file = argc > 1 ? argv[1] : "";
  shengxia::testing::LoopbackServer server;
  server.server().Get("/stream/v1/tts", [&answer_file](const httplib::Request& request,
                                                       httplib::Response& response) {
    const int rate = request.get_param_value("sample_rate") == "8000" ? 8000 : 16000;
    const std::string audio = shengxia::testing::AudioCarrying(
        "smoke " + request.get_param_value("voice"), request.get_param_value("format"), rate);
    if (!answer_file.empty()) std::ofstream(answer_file, std::ios::binary) << audio;
    response.set_content(audio, "audio/mpeg");
  });
  if (!server.Start()) return 1;
  std::printf("%d\n", server.port());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
