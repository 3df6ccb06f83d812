#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Number texts of the document library: which tokens are numbers, and the
// conversions between texts and values. All locale-independent.
namespace shengxia::json::number_text {

enum class NumberKind { kNotANumber, kInteger, kReal };

// Classifies a token: units up to 32 are skipped wherever they stand; the
// first unit may be "+", "-", a digit or "."; later units digits, ".",
// "e"/"E" and "+"/"-"; at most one point, one exponent letter and one
// counted (non-leading) sign. A point, exponent or counted sign makes a
// real, otherwise an integer. An empty token is not a number.
NumberKind Classify(std::u16string_view token);

// Leading white space, an optional sign, decimal digits up to the first
// other unit; 0 when there are none. Saturates at the 64-bit limits.
std::int64_t ParseInt64(std::u16string_view text);

// An optional "-" and decimal digits up to the first other unit, wrapping
// in 32 bits; anything else gives 0.
std::int32_t ParseInt32(std::u16string_view text);

// The longest prefix of `text` that is a C floating-point number, after
// leading white space (hexadecimal forms, inf and nan included); 0 when
// there is none. Overflow gives an infinity, as the C library does.
double ParseDouble(std::string_view text);
// The same for a number token (ASCII units only matter).
double ParseDouble(std::u16string_view token);

// A hexadecimal byte from up to two units: the leading hexadecimal digits,
// 0 when there are none.
unsigned ParseHexByte(char16_t first, char16_t second);

// "%.13g" of the C locale.
std::u16string FormatReal(double value);
std::u16string FormatInteger(std::int64_t value);

}  // namespace shengxia::json::number_text
