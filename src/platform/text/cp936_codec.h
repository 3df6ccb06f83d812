#pragma once

#include <string>
#include <string_view>

// Code page 936 (simplified Chinese GBK, as the C library's "CP936" converter
// defines it: ASCII, 0x80 = euro sign, and 21791 double-byte characters).
// Program texts are held in this code page; these functions convert them to
// and from Unicode whatever the process locale is.
//
// All functions are pure and thread-safe, and never fail:
//
// Decoding (CP936 -> Unicode) replaces every invalid sequence with U+FFFD:
//   - a byte that maps to nothing (0xFF) gives one U+FFFD;
//   - a lead byte (0x81..0xFE) at the end of the text, or followed by a byte
//     that cannot be a trail byte, gives one U+FFFD and the following byte
//     is decoded on its own;
//   - a lead byte followed by a trail byte (0x40..0x7E, 0x80..0xFE) that
//     together map to nothing give one U+FFFD; when that trail byte is ASCII
//     only the lead byte is consumed, so ASCII text is never swallowed.
// Every byte of the input yields at most one UTF-16 unit.
//
// Encoding (Unicode -> CP936) writes "?" for every character that has no
// CP936 form: U+FFFD, characters outside the table, a supplementary
// character (one "?" for its surrogate pair) and a lone surrogate.
namespace shengxia::platform {

std::u16string Cp936ToUtf16(std::string_view text);
std::string Utf16ToCp936(std::u16string_view text);
// Appends the code page 936 form of `text` to `out` (for writers that
// produce their output piece by piece).
void AppendUtf16AsCp936(std::string& out, std::u16string_view text);

std::string Cp936ToUtf8(std::string_view text);
// UTF-8 input is decoded as Utf8ToUtf16 does (invalid sequences -> U+FFFD).
std::string Utf8ToCp936(std::string_view utf8);

}  // namespace shengxia::platform
