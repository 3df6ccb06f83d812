#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <variant>

#include "cli/cli_options.h"
#include "synthesis/synthesis_request.h"

// Where the command line's requests go and with which credentials.
namespace shengxia::cli {

struct ServiceSettings {
  std::string appkey;  // code page 936, as the request URL takes it
  std::string token;
  synthesis::ServiceConnection connection;
};

// Reads an environment variable; nullptr when it is not set.
using Environment = std::function<const char*(const char*)>;

// Each of appkey, token and address from the options, else from the
// environment (SHENGXIA_APPKEY, SHENGXIA_TOKEN, SHENGXIA_GATEWAY), else from
// the info.json at `info_json` (read only), else (the address) the built-in
// default; certificate checks and the piece limit from info.json. A missing
// appkey or token is a usage error that says where they can come from.
std::variant<ServiceSettings, UsageError> ResolveServiceSettings(
    const CliOptions& options, const std::filesystem::path& info_json,
    const Environment& environment);

}  // namespace shengxia::cli
