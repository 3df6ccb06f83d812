#pragma once

#include <string>
#include <string_view>

#include "cli/cli_options.h"
#include "cli/service_settings.h"
#include "cli/text_synthesis.h"

// What the texts of one run share, from its options and settings.
namespace shengxia::cli {

// The request for `voice_id` (UTF-8) in `format` with the options'
// parameters, to the resolved service. --timeout overrides the time limit
// the settings gave. Reads the program's folder for the local gateway.
TextRequest MakeTextRequest(const CliOptions& options, const ServiceSettings& service,
                            std::string_view voice_id, const std::string& format);

}  // namespace shengxia::cli
