// A stand-in synthesis service for the smoke test: answers every
// /stream/v1/tts request with a small audio/mpeg body, prints its port and
// serves until standard input closes.

#include <cstdio>
#include <iostream>
#include <string>

#include <httplib.h>

#include "test_support/loopback_server.h"

int main() {
  shengxia::testing::LoopbackServer server;
  server.server().Get("/stream/v1/tts", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content("ID3 smoke " + request.get_param_value("voice"), "audio/mpeg");
  });
  if (!server.Start()) return 1;
  std::printf("%d\n", server.port());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
