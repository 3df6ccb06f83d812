#pragma once

#include <string>
#include <string_view>

// The sentences for output that could not be written.
namespace shengxia::cli {

// "无法写入 <where>：<why>" (no space before a Chinese `where`), the
// reason from the system's error number `error` (0 when it is not known:
// the usual causes are named then). Pure.
std::string WriteFailureSentence(std::string_view where, int error);

}  // namespace shengxia::cli
