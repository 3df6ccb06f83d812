#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace shengxia::http {

// UTF-8 bytes as a text of `code_page`: 936 (the default, also for 0) or
// 65001 (UTF-8, cleaned of invalid sequences). Invalid UTF-8 is replaced;
// characters without a code page 936 form become "?". Empty bytes give
// empty text.
std::string Utf8ToCodePage(std::span<const std::uint8_t> bytes,
                           std::optional<std::int32_t> code_page = {});

}  // namespace shengxia::http
