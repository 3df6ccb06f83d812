#pragma once

#include <string>
#include <variant>
#include <vector>

#include "gateway/service/gateway_server.h"

// The gateway's command line:
//   shengxia-gateway [--listen HOST:PORT] [--appkey KEY] [--token TOKEN]
//                    [--queue N] [--exit-when-idle SECONDS] [--help]
namespace shengxia::gateway {

struct ShowUsage {};
struct CommandLineError {
  std::string message;
};

using CommandLine = std::variant<GatewayOptions, ShowUsage, CommandLineError>;

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();

}  // namespace shengxia::gateway
