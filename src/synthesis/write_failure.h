#pragma once

#include <string>
#include <string_view>

#include "platform/failure.h"

// The sentences for output that could not be written, the same for the
// window and the command line. Pure: thread-safe.
namespace shengxia::synthesis {

// "无法写入 <where>：<why>" (no space before a Chinese `where`), the
// reason from the system's error number `error` (0 when it is not known:
// the usual causes are named then).
std::string WriteFailureSentence(std::string_view where, int error);

// The failure (kWrite) with that sentence, `where` as its place.
platform::Failure WriteFailure(std::string_view where, int error);

}  // namespace shengxia::synthesis
