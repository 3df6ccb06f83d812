#pragma once

#include <optional>
#include <string>

#include "gateway/service/unique_fd.h"

// The gateway's listening socket and the text it logs for a client.
namespace shengxia::gateway {

struct Listener {
  UniqueFd socket;  // non-blocking, listening
  int port = 0;     // the port bound (the one picked, when 0 was asked for)
};

// A non-blocking TCP socket listening on `host` (an address or a name that
// resolves locally) and `port` (0: any free port); nullopt when no address
// of `host` can be bound.
std::optional<Listener> Listen(const std::string& host, int port);

// Accepts one waiting connection as a non-blocking socket without Nagle's
// delay; `remote` receives "ADDRESS:PORT" ("[ADDRESS]:PORT" for IPv6). An
// empty UniqueFd when none is waiting or accepting failed.
UniqueFd AcceptClient(int listener, std::string& remote);

}  // namespace shengxia::gateway
