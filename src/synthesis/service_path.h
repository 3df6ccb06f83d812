#pragma once

#include <string_view>

namespace shengxia::synthesis {

// The path of the synthesis request on the service and on the local gateway.
inline constexpr std::string_view kSynthesisPath = "/stream/v1/tts";

}  // namespace shengxia::synthesis
