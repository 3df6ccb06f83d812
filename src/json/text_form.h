#pragma once

#include <optional>
#include <string>
#include <string_view>

// The crossing between the text form (code page 936) and the trees' UTF-16.
// Texts end at their first zero byte or unit, as zero-terminated texts do.
namespace shengxia::json {

std::u16string WideFromText(std::string_view text);
std::string TextFromWide(std::u16string_view wide);
std::u16string_view UpToZero(std::u16string_view wide);

std::optional<std::u16string> WideFromText(std::optional<std::string_view> text);

}  // namespace shengxia::json
