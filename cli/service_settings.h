#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_options.h"
#include "settings/credentials_file.h"
#include "synthesis/script.h"
#include "synthesis/synthesis_request.h"

// Where the command line's requests go and with which credentials.
namespace shengxia::cli {

struct ServiceSettings {
  std::string appkey;  // code page 936, as the request URL takes it
  std::string token;
  synthesis::ServiceConnection connection;
  std::size_t cue_limit = synthesis::kDefaultCueLimit;  // the most characters of a cue
  std::vector<settings::RoleSetting> roles;              // info.json's "roles"
};

// Reads an environment variable; nullptr when it is not set.
using Environment = std::function<const char*(const char*)>;

// Takes one line for standard error (UTF-8, without its line break).
using WarningLine = std::function<void(std::string_view line)>;

// Each of appkey, token and address from the options, else from the
// environment (SHENGXIA_APPKEY, SHENGXIA_TOKEN, SHENGXIA_GATEWAY), else from
// the info.json at `info_json` (read only), else (the address) the built-in
// default; the proxy from --proxy, else from info.json's "proxy" (else the
// environment decides at each request); certificate checks, the piece
// limit and the cue limit from info.json. A missing appkey or token is a usage error (kInput)
// that says where they can come from.
// An info.json that is there but cannot be read is told to `warn` first, as
// "shengxia-cli: 警告：" and the window's sentence; the options and the
// environment count all the same.
platform::Result<ServiceSettings> ResolveServiceSettings(
    const CliOptions& options, const std::filesystem::path& info_json,
    const Environment& environment, const WarningLine& warn);

}  // namespace shengxia::cli
