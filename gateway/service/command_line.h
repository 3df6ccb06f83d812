#pragma once

#include <string>
#include <variant>
#include <vector>

#include "gateway/service/gateway_server.h"
#include "platform/failure.h"

// The gateway's command line:
//   shengxia-gateway [--listen HOST:PORT] [--appkey KEY] [--token TOKEN]
//                    [--queue N] [--exit-when-idle SECONDS] [--help]
// read through its option table. Pure: thread-safe.
namespace shengxia::gateway {

struct ShowUsage {};

// What the command line asks for: serve with these options, or show the
// usage.
using GatewayCommand = std::variant<GatewayOptions, ShowUsage>;

// Options take their value as the next argument or after "=" ("--queue=8").
// --help shows the usage whatever follows it. A command line that cannot
// be run is a kInput failure saying why (Chinese, UTF-8).
platform::Result<GatewayCommand> ParseCommandLine(const std::vector<std::string>& arguments);

// The --help text: the usage line, the option list of the option table and
// the exit statuses (Chinese, UTF-8).
std::string UsageText();

// The usage line as README.md shows it, for the gateway of a release build.
std::string ReadmeUsageBlock();

}  // namespace shengxia::gateway
