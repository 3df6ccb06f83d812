/*
 * Turns number tokens of the trees' UTF-16 text into kinds and values and back, without using the
 * process locale. Classify only checks which units appear and how often. Each parser stops at the
 * first unit it does not accept. The UTF-16 double parser narrows its token to ASCII and hands it
 * to from_chars or to the C library. Formatting writes ASCII through to_chars and widens it unit
 * by unit.
 */
#include "json/number_text.h"

#include <charconv>
#include <cstdlib>
#include <limits>

#include <locale.h>

namespace shengxia::json::number_text {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Space plus the control units from tab through carriage return (9 to 13).
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// -1 marks a unit that is no hexadecimal digit, which ParseHexByte uses to stop.
int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

NumberKind Classify(std::u16string_view token) {
  if (token.empty()) {
    return NumberKind::kNotANumber;
  }
  int points = 0;
  int exponents = 0;
  int signs = 0;
  for (std::size_t k = 0; k < token.size(); ++k) {
    const char16_t c = token[k];
    // Blanks are skipped but k still counts them, so in " -5" the sign sits at k == 1 and is
    // counted as a non-leading sign, making the token a real.
    if (c <= 32) {
      continue;
    }
    if (IsDigit(c)) {
      continue;
    }
    if (c == u'.') {
      if (++points > 1) return NumberKind::kNotANumber;
    } else if (k == 0 && (c == u'+' || c == u'-')) {
      // a leading sign is part of an integer
    } else if (k > 0 && (c == u'e' || c == u'E')) {
      if (++exponents > 1) return NumberKind::kNotANumber;
    } else if (k > 0 && (c == u'+' || c == u'-')) {
      if (++signs > 1) return NumberKind::kNotANumber;
    } else {
      return NumberKind::kNotANumber;
    }
  }
  // Example: "1e5", "-3.0" and "5-" are reals; "-42" and "007" are integers.
  return points + exponents + signs > 0 ? NumberKind::kReal : NumberKind::kInteger;
}

std::int64_t ParseInt64(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
    negative = text[i] == u'-';
    ++i;
  }
  // Accumulate as a negative number so that INT64_MIN fits.
  std::int64_t value = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  bool overflow = false;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    const int digit = text[i] - u'0';
    // value stays within kMin..0, so value * 10 - digit fits exactly when value is at least (kMin
    // + digit) / 10, a division that rounds toward zero; after an overflow the remaining digits
    // are read but ignored.
    if (value < (kMin + digit) / 10) {
      overflow = true;
    } else {
      value = value * 10 - digit;
    }
  }
  if (overflow) {
    return negative ? kMin : std::numeric_limits<std::int64_t>::max();
  }
  if (negative) {
    return value;
  }
  // The magnitude 2^63 fits only as a negative, so "9223372036854775808" without "-" saturates to
  // the maximum here rather than being negated.
  return value == kMin ? std::numeric_limits<std::int64_t>::max() : -value;
}

std::int32_t ParseInt32(std::u16string_view text) {
  std::size_t i = 0;
  bool negative = false;
  // No leading blanks or "+" are accepted, so "+5" and " 5" both give 0.
  if (i < text.size() && text[i] == u'-') {
    negative = true;
    ++i;
  }
  std::uint32_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    // Unsigned arithmetic wraps modulo 2^32, and the final conversion keeps the low 32 bits, so
    // "-1" becomes 0xFFFFFFFF and then -1.
    value = value * 10 + static_cast<std::uint32_t>(text[i] - u'0');
  }
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

double ParseDouble(std::string_view text) {
  // The C locale object is made once, as a function-local static, so the decimal point is '.'
  // whatever the global locale is.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  // strtod_l reads a zero-terminated string, so the view is copied.
  const std::string terminated(text);
  return strtod_l(terminated.c_str(), nullptr, c_locale);
}

double ParseDouble(std::u16string_view token) {
  // Tokens are digits, signs, points, exponent letters and blanks, so the
  // common plain forms go through from_chars (correctly rounded, like the C
  // library); anything unusual takes the C library's own path.
  char buffer[64];
  // from_chars accepts neither leading blanks nor '+', and the token must fit the buffer; other
  // tokens go straight to the C library.
  if (token.size() < sizeof buffer && !token.empty() && token.front() > u' ' &&
      token.front() != u'+') {
    for (std::size_t k = 0; k < token.size(); ++k) {
      // Units outside ASCII become '?', which no number accepts, so the parse stops there.
      buffer[k] = token[k] < 0x80 ? static_cast<char>(token[k]) : '?';
    }
    double value = 0.0;
    const auto result = std::from_chars(buffer, buffer + token.size(), value);
    // from_chars also succeeds on a prefix; an out-of-range value fails here and reaches strtod,
    // which gives an infinity.
    if (result.ec == std::errc()) {
      return value;
    }
  }
  std::string narrow;
  narrow.reserve(token.size());
  for (const char16_t unit : token) narrow += unit < 0x80 ? static_cast<char>(unit) : '?';
  return ParseDouble(narrow);
}

unsigned ParseHexByte(char16_t first, char16_t second) {
  const int high = HexValue(first);
  if (high < 0) {
    return 0;
  }
  const int low = HexValue(second);
  // Example: ('1', 'f') gives 31, ('a', 'z') gives 10 and ('z', '1') gives 0.
  return low < 0 ? static_cast<unsigned>(high) : static_cast<unsigned>(high * 16 + low);
}

std::u16string FormatReal(double value) {
  char buffer[64];
  // Precision 13 in general format matches %.13g, so 0.1 gives "0.1" and 1e20 gives "1e+20".
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
  return Widen(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

std::u16string FormatInteger(std::int64_t value) {
  char buffer[32];
  // 32 characters hold any int64; the longest, "-9223372036854775808", has 20.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return Widen(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

}  // namespace shengxia::json::number_text
