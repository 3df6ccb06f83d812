#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 <-> UTF-16. Pure, thread-safe, never fail:
//   - UTF-8 decoding replaces each maximal ill-formed subpart (the Unicode
//     recommended practice: overlong forms, surrogates, values above
//     U+10FFFF, truncated and stray bytes) with one U+FFFD;
//   - UTF-16 encoding to UTF-8 writes a lone surrogate as U+FFFD.
namespace shengxia::platform {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view utf8);

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at
// text[index], or 0 when none does: a stray continuation byte, an overlong
// form, a surrogate, a value above U+10FFFF, a truncated sequence.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t index);

// Whether `text` is well-formed UTF-8 throughout (no overlong forms,
// surrogates, values above U+10FFFF, truncated or stray bytes).
bool IsValidUtf8(std::string_view text);

}  // namespace shengxia::platform
