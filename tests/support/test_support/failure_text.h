#pragma once

#include <string>

#include "platform/failure.h"

namespace shengxia::testing {

// The sentence of a failed result, for a test's message; empty on success.
template <typename T>
std::string Why(const platform::Result<T>& result) {
  return result ? std::string() : result.failure().message;
}

}  // namespace shengxia::testing
