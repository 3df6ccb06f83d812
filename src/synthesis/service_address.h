#pragma once

#include <string>
#include <string_view>

namespace shengxia::synthesis {

// The gateway used when none is configured (a build setting; by default the
// local gateway on loopback).
std::string_view DefaultGateway();

// The synthesis service's base address for a configured gateway: scheme and
// host, then "/stream/v1/tts?".
//   - empty (or blank) gateway: the built-in default;
//   - "http://…" or "https://…" (any letter case): used as scheme and host;
//   - anything else is a bare host, with an optional ":port", and gets
//     "https://".
// Surrounding white space and trailing "/" are dropped.
std::string ServiceBaseAddress(std::string_view gateway);

}  // namespace shengxia::synthesis
