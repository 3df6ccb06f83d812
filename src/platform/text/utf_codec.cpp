/*
 * Converts between UTF-8 and UTF-16 by way of code points: DecodeOne reads one UTF-8 sequence, and
 * AppendUtf8 and AppendUtf16 write a code point back out. Utf8SequenceLength and IsValidUtf8 use
 * the same DecodeOne, but they report a failure as 0 or false instead of as U+FFFD.
 */
#include "platform/text/utf_codec.h"

namespace shengxia::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned byte) { return (byte & 0xC0) == 0x80; }

// E.g. U+00E9 is below 0x800 and becomes 0xC0 | 0x03 and 0x80 | 0x29, i.e. C3 A9.
void AppendUtf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | code_point >> 6);
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | code_point >> 12);
    out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code_point >> 18);
    out += static_cast<char>(0x80 | (code_point >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t code_point) {
  if (code_point < 0x10000) {
    out += static_cast<char16_t>(code_point);
  } else {
    // E.g. U+1F600 less 0x10000 is 0xF600, which gives 0xD800 | 0x3D = D83D and 0xDC00 | 0x200 =
    // DE00.
    code_point -= 0x10000;
    out += static_cast<char16_t>(0xD800 | code_point >> 10);
    out += static_cast<char16_t>(0xDC00 | (code_point & 0x3FF));
  }
}

struct Decoded {
  char32_t code_point;
  std::size_t length;  // bytes consumed, at least 1
  bool well_formed = true;
};

// Decodes the sequence at the start of `in` (not empty). An ill-formed
// sequence consumes its maximal subpart and yields U+FFFD.
Decoded DecodeOne(std::string_view in) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
  const unsigned lead = byte(0);
  if (lead < 0x80) {
    return {lead, 1};
  }

  std::size_t length = 0;
  char32_t code_point = 0;
  // The allowed range of the second byte narrows for some leads; this
  // excludes overlong forms, surrogates and values above U+10FFFF.
  unsigned second_min = 0x80;
  unsigned second_max = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    // E0 9F BF would be U+07FF, which fits in two bytes, and ED A0 80 would be the surrogate
    // U+D800.
    if (lead == 0xE0) second_min = 0xA0;
    if (lead == 0xED) second_max = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    if (lead == 0xF0) second_min = 0x90;
    if (lead == 0xF4) second_max = 0x8F;
  } else {
    // Bytes 0x80 to 0xC1 and 0xF5 to 0xFF start nothing: continuations, leads that only form
    // overlong pairs, and leads above U+10FFFF.
    return {kReplacement, 1, false};
  }

  for (std::size_t i = 1; i < length; ++i) {
    if (i >= in.size()) {
      // Returning i consumes the bytes accepted so far but not the bad one, which is decoded next;
      // e.g. E2 82 41 gives U+FFFD, then 'A'.
      return {kReplacement, i, false};
    }
    const unsigned next = byte(i);
    const bool allowed = i == 1 ? next >= second_min && next <= second_max : IsContinuation(next);
    if (!allowed) {
      return {kReplacement, i, false};
    }
    code_point = code_point << 6 | (next & 0x3F);
  }
  return {code_point, length, true};
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string result;
  // Three bytes per unit is the most needed: a unit of 0x800 or more takes three bytes, and a pair
  // of units takes four.
  result.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit < 0x80) {
      result += static_cast<char>(unit);
      continue;
    }
    char32_t code_point = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      code_point = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      code_point = kReplacement;
    }
    AppendUtf8(result, code_point);
  }
  return result;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string result;
  // One unit per byte is enough, since no UTF-8 sequence has fewer bytes than its UTF-16 form has
  // units.
  result.reserve(utf8.size());
  while (!utf8.empty()) {
    const auto byte = static_cast<unsigned char>(utf8.front());
    if (byte < 0x80) {
      result += static_cast<char16_t>(byte);
      utf8.remove_prefix(1);
      continue;
    }
    const Decoded decoded = DecodeOne(utf8);
    AppendUtf16(result, decoded.code_point);
    utf8.remove_prefix(decoded.length);
  }
  return result;
}

std::size_t Utf8SequenceLength(std::string_view text, std::size_t index) {
  if (index >= text.size()) return 0;
  const Decoded decoded = DecodeOne(text.substr(index));
  return decoded.well_formed ? decoded.length : 0;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t index = 0; index < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, index);
    if (length == 0) return false;
    index += length;
  }
  return true;
}

}  // namespace shengxia::platform
