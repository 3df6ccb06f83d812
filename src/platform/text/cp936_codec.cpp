#include "platform/text/cp936_codec.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/text/cp936_table.h"
#include "platform/text/utf_codec.h"

namespace shengxia::platform {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';
constexpr char16_t kEuroSign = u'\u20AC';
constexpr unsigned kEuroByte = 0x80;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Unicode -> CP936 code: 0 when the character has no form, the byte itself
// for single-byte codes, lead << 8 | trail for double-byte codes.
using ReverseTable = std::array<std::uint16_t, 0x10000>;

std::unique_ptr<ReverseTable> BuildReverseTable() {
  auto table = std::make_unique<ReverseTable>();
  table->fill(0);
  for (unsigned ascii = 0; ascii < 0x80; ++ascii) {
    (*table)[ascii] = static_cast<std::uint16_t>(ascii);
  }
  (*table)[kEuroSign] = kEuroByte;
  for (unsigned lead = cp936_table::kFirstLead; lead <= cp936_table::kLastLead; ++lead) {
    for (unsigned second = cp936_table::kFirstColumnByte; second <= 0xFF; ++second) {
      if (const std::uint16_t unit = cp936_table::Lookup(lead, second); unit != 0) {
        (*table)[unit] = static_cast<std::uint16_t>(lead << 8 | second);
      }
    }
  }
  return table;
}

const ReverseTable& Reverse() {
  static const std::unique_ptr<ReverseTable> table = BuildReverseTable();
  return *table;
}

// Widens the run of ASCII bytes at `in`, eight at a time while it lasts.
void CopyAsciiRun(const unsigned char*& in, const unsigned char* end, char16_t*& out) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  while (end - in >= 8) {
    std::uint64_t word;
    std::memcpy(&word, in, sizeof word);
    if ((word & kHighBits) != 0) {
      break;
    }
    for (int i = 0; i < 8; ++i) {
      out[i] = in[i];
    }
    in += 8;
    out += 8;
  }
  while (in < end && *in < 0x80) {
    *out++ = *in++;
  }
}

// Decodes what Cp936ToUtf16's fast loops leave: the euro sign and the
// invalid sequences. Advances `in` and returns the unit.
char16_t DecodeSlowly(const unsigned char*& in, const unsigned char* end) {
  const unsigned byte = *in;
  if (byte < 0x80) {
    ++in;
    return static_cast<char16_t>(byte);
  }
  if (byte == kEuroByte) {
    ++in;
    return kEuroSign;
  }
  if (!cp936_table::IsLead(byte) || end - in < 2 || !cp936_table::IsTrail(in[1])) {
    ++in;
    return kReplacement;
  }
  if (const char16_t unit = cp936_table::Lookup(byte, in[1]); unit != 0) {
    in += 2;
    return unit;
  }
  // A lead and a trail byte that map to nothing; an ASCII trail survives.
  in += in[1] < 0x80 ? 1 : 2;
  return kReplacement;
}

}  // namespace

std::u16string Cp936ToUtf16(std::string_view text) {
  std::u16string result(text.size(), u'\0');
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = in + text.size();
  char16_t* out = result.data();

  while (in < end) {
    if (*in < 0x80) {
      CopyAsciiRun(in, end, out);
      continue;
    }
    // A run of mapped pairs, the bulk of Chinese text.
    while (end - in >= 2 && cp936_table::IsLead(in[0]) &&
           in[1] >= cp936_table::kFirstColumnByte) {
      const char16_t unit = cp936_table::Lookup(in[0], in[1]);
      if (unit == 0) {
        break;
      }
      *out++ = unit;
      in += 2;
    }
    if (in < end && *in >= 0x80) {
      *out++ = DecodeSlowly(in, end);
    }
  }
  result.resize(static_cast<std::size_t>(out - result.data()));
  return result;
}

void AppendUtf16AsCp936(std::string& result, std::u16string_view text) {
  const ReverseTable& reverse = Reverse();
  // Only characters outside ASCII can take two bytes; counting them keeps
  // the buffer (which is zero-filled) close to the final size.
  std::size_t wide_units = 0;
  for (const char16_t unit : text) wide_units += unit >= 0x80;
  const std::size_t start = result.size();
  result.resize(start + text.size() + wide_units);
  char* out = result.data() + start;

  for (std::size_t i = 0; i < text.size(); ++i) {
    // ASCII runs go eight units at a time (copied to a local block first,
    // so that the narrowing store cannot alias the input).
    while (text.size() - i >= 8) {
      char16_t block[8];
      std::memcpy(block, text.data() + i, sizeof block);
      std::uint64_t low;
      std::uint64_t high;
      std::memcpy(&low, block, 8);
      std::memcpy(&high, block + 4, 8);
      if (((low | high) & 0xFF80FF80FF80FF80u) != 0) break;
      char narrow[8];
      for (int k = 0; k < 8; ++k) narrow[k] = static_cast<char>(block[k]);
      std::memcpy(out, narrow, sizeof narrow);
      out += 8;
      i += 8;
    }
    if (i == text.size()) break;
    const char16_t unit = text[i];
    if (unit < 0x80) {
      *out++ = static_cast<char>(unit);
      continue;
    }
    const std::uint16_t code = reverse[unit];
    if (code >= 0x100) {  // double-byte
      out[0] = static_cast<char>(code >> 8);
      out[1] = static_cast<char>(code & 0xFF);
      out += 2;
    } else if (code != 0) {  // the euro sign
      *out++ = static_cast<char>(code);
    } else {
      if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
        ++i;  // one "?" for the whole supplementary character
      }
      *out++ = '?';
    }
  }
  result.resize(static_cast<std::size_t>(out - result.data()));
}

std::string Utf16ToCp936(std::u16string_view text) {
  std::string result;
  AppendUtf16AsCp936(result, text);
  return result;
}

std::string Cp936ToUtf8(std::string_view text) { return Utf16ToUtf8(Cp936ToUtf16(text)); }

std::string Utf8ToCp936(std::string_view utf8) { return Utf16ToCp936(Utf8ToUtf16(utf8)); }

}  // namespace shengxia::platform
