#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace shengxia::platform {

// A counted byte array: response bodies, file contents.
using Bytes = std::vector<std::uint8_t>;

inline std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace shengxia::platform
