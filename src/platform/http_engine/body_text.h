#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Turning a response body into UTF-8 text by the charset its Content-Type
// names. Pure and thread-safe; never fails.
namespace shengxia::platform::http_engine_internal {

// `charset` lower case as CharsetOf returns it. GBK and its relatives
// (gb2312, gb18030, cp936) go through the code page 936 table; iso-8859-1,
// latin1 and us-ascii map each byte to the code point of its value; UTF-8
// and every charset not understood here are read as UTF-8. Invalid
// sequences become U+FFFD.
std::string DecodeBodyText(std::span<const std::uint8_t> body, std::string_view charset);

}  // namespace shengxia::platform::http_engine_internal
