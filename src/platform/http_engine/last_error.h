#pragma once

#include <string>

// The calling thread's reason for the last failed engine call, kept per
// thread so that requests driven by different threads do not mix them.
namespace shengxia::platform::http_engine_internal {

void ClearLastError();
void SetLastError(std::string reason);
const std::string& LastError();

// Records `reason` and returns false, for "return Fail(...)" in members
// that answer with a bool.
bool Fail(std::string reason);

}  // namespace shengxia::platform::http_engine_internal
