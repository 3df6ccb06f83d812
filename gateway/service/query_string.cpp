/*
 * Decodes URL query strings into a key-to-value map. ParseQuery splits on '&' and the first '=' of
 * each piece, and DecodeQueryComponent decodes each key and value separately.
 */
#include "gateway/service/query_string.h"

#include <optional>

namespace shengxia::gateway {
namespace {

// Maps one hex digit of either case to 0–15, or nullopt for any other character.
std::optional<int> HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return std::nullopt;
}

}  // namespace

// "a%2Bb+c" decodes to "a+b c".
std::string DecodeQueryComponent(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t index = 0; index < text.size(); ++index) {
    const char c = text[index];
    if (c == '+') {
      decoded += ' ';
      continue;
    }
    // A '%' needs two following characters that are both hex digits; otherwise, as in "%4" or
    // "%zz", the '%' is kept as it stands.
    if (c == '%' && index + 2 < text.size()) {
      const std::optional<int> high = HexValue(text[index + 1]);
      const std::optional<int> low = HexValue(text[index + 2]);
      if (high && low) {
        decoded += static_cast<char>(*high * 16 + *low);
        index += 2;
        continue;
      }
    }
    decoded += c;
  }
  return decoded;
}

// The transparent comparator lets callers look keys up by string_view without building a
// std::string.
std::map<std::string, std::string, std::less<>> ParseQuery(std::string_view query) {
  std::map<std::string, std::string, std::less<>> pairs;
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    const std::string_view piece = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    // Empty pieces, as in "a=1&&b=2" or a trailing '&', are skipped.
    if (piece.empty()) continue;
    // Splitting happens before decoding, so "%3D" in a key stays part of the key: "a%3Db=1" gives
    // key "a=b" with value "1".
    const std::size_t equals = piece.find('=');
    std::string key = DecodeQueryComponent(piece.substr(0, equals));
    std::string value = equals == std::string_view::npos
                            ? std::string()
                            : DecodeQueryComponent(piece.substr(equals + 1));
    // On duplicate keys the first one wins: "k=1&k=2" gives k "1".
    pairs.try_emplace(std::move(key), std::move(value));
  }
  return pairs;
}

}  // namespace shengxia::gateway
