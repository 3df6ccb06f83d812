/*
 * Keeps each thread's last failure reason in one thread_local string, which ClearLastError empties
 * and SetLastError or Fail replace.
 */
#include "platform/http_engine/last_error.h"

#include <utility>

namespace shengxia::platform::http_engine_internal {
namespace {

thread_local std::string last_error;

}  // namespace

void ClearLastError() { last_error.clear(); }

void SetLastError(std::string reason) { last_error = std::move(reason); }

const std::string& LastError() { return last_error; }

bool Fail(std::string reason) {
  SetLastError(std::move(reason));
  return false;
}

}  // namespace shengxia::platform::http_engine_internal
