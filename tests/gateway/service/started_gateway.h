#pragma once

// The gateway program started for a test, and plain requests to it.

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "test_support/child_process.h"
#include "test_support/raw_client.h"

namespace shengxia::gateway {

// The port from "shengxia-gateway: listening on http://127.0.0.1:PORT".
inline int PortOf(const std::string& line) {
  return std::atoi(line.substr(line.rfind(':') + 1).c_str());
}

// A gateway started with `arguments` after --listen 127.0.0.1:0, and its
// port (0 when it did not start listening).
struct StartedGateway {
  explicit StartedGateway(std::vector<std::string> arguments = {})
      : process([&] {
          arguments.insert(arguments.begin(),
                           {SHENGXIA_GATEWAY_PROGRAM, "--listen", "127.0.0.1:0"});
          return arguments;
        }()) {
    if (const std::optional<std::string> line =
            process.WaitForLine("listening on ", std::chrono::seconds(30))) {
      port = PortOf(*line);
    }
  }
  testing::ChildProcess process;
  int port = 0;
};

// The status of a GET of `target` on a connection of its own, or -1.
inline int StatusOf(int port, const std::string& target) {
  testing::RawClient client(port);
  if (!client.Send("GET " + target + " HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n")) {
    return -1;
  }
  const std::vector<testing::RawResponse> responses =
      client.Responses(1, std::chrono::seconds(30));
  return responses.empty() ? -1 : responses[0].status;
}

}  // namespace shengxia::gateway
