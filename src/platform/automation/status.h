#pragma once

#include <cstdint>

// Results of calls on automation objects. The values are the usual COM
// result codes, so that a port onto the real thing can pass them through.
namespace shengxia::platform {

enum class Status : std::int32_t {
  kOk = 0,
  kMemberNotFound = static_cast<std::int32_t>(0x80020003u),
  kTypeMismatch = static_cast<std::int32_t>(0x80020005u),
  kBadArgumentCount = static_cast<std::int32_t>(0x8002000Eu),
};

}  // namespace shengxia::platform
