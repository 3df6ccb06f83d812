// Typed value access of JsonHandle: setters and getters.

#include <cmath>
#include <limits>

#include "json/json_handle.h"
#include "json/node_ops.h"
#include "json/number_text.h"
#include "json/text_form.h"

namespace shengxia::json {
namespace {

// Turns the optional wide path that WideFromText yields into the PathWide the Wide methods take;
// an absent path gives a default-constructed PathWide.
PathWide View(const std::optional<std::u16string>& path) {
  return path ? PathWide(*path) : PathWide();
}

// Truncation toward zero that saturates instead of overflowing.
std::int64_t TruncateToInt64(double value) {
  // NaN has no integer counterpart and maps to 0.
  if (std::isnan(value)) return 0;
  // 2^63 is exactly representable while the int64 maximum (2^63 - 1) is not, so this test catches
  // every double that would overflow; -2^63 itself converts exactly, hence the strict test below.
  // Example: 1e19 gives the int64 maximum, -3.9 gives -3.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// Keeps the low 32 bits; going through unsigned types makes the narrowing wrap modulo 2^32, e.g.
// 4294967297 gives 1 and 2147483648 gives -2147483648.
std::int32_t LowBits(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

}  // namespace

// --- Setters

bool JsonHandle::SetTextWide(PathWide path, std::u16string_view value) {
  // The node is created along the path when missing; AssignString then replaces whatever value it
  // held.
  JsonNode* node = ResolveCreating(path);
  return node != nullptr && AssignString(node, UpToZero(value));
}

bool JsonHandle::SetText(Path path, std::string_view value) {
  return SetTextWide(View(WideFromText(path)), WideFromText(value));
}

bool JsonHandle::SetNullWide(PathWide path) {
  JsonNode* node = ResolveCreating(path);
  if (node == nullptr) return false;
  // The old value is released before the kind changes, and the union is zeroed so that no stale
  // pointer or number stays behind the null kind.
  ReleaseValue(node);
  node->kind = JsonKind::kNull;
  node->value.integer = 0;
  return true;
}

bool JsonHandle::SetNull(Path path) { return SetNullWide(View(WideFromText(path))); }

bool JsonHandle::SetBoolWide(PathWide path, bool value) {
  JsonNode* node = ResolveCreating(path);
  // A boolean keeps 0 or 1 in the integer slot and its literal as stored text, which GetText and
  // GetNumberText return.
  return node != nullptr && AssignNumber(node, JsonKind::kBoolean, NodeValue{.integer = value},
                                         value ? u"true" : u"false");
}

bool JsonHandle::SetBool(Path path, bool value) {
  return SetBoolWide(View(WideFromText(path)), value);
}

bool JsonHandle::SetRealWide(PathWide path, double value) {
  JsonNode* node = ResolveCreating(path);
  // The formatted text is stored beside the double; GetText and GetNumberText return that text
  // rather than formatting the value again.
  return node != nullptr && AssignNumber(node, JsonKind::kReal, NodeValue{.real = value},
                                         number_text::FormatReal(value));
}

bool JsonHandle::SetReal(Path path, double value) {
  return SetRealWide(View(WideFromText(path)), value);
}

bool JsonHandle::SetInt64Wide(PathWide path, std::int64_t value) {
  JsonNode* node = ResolveCreating(path);
  return node != nullptr && AssignNumber(node, JsonKind::kInteger, NodeValue{.integer = value},
                                         number_text::FormatInteger(value));
}

bool JsonHandle::SetInt64(Path path, std::int64_t value) {
  return SetInt64Wide(View(WideFromText(path)), value);
}

bool JsonHandle::SetIntWide(PathWide path, std::int32_t value) {
  // A 32-bit value is widened and stored as an ordinary integer node, so GetInt64 reads it back
  // unchanged.
  return SetInt64Wide(path, value);
}

bool JsonHandle::SetInt(Path path, std::int32_t value) {
  return SetIntWide(View(WideFromText(path)), value);
}

// --- Getters

std::u16string JsonHandle::GetNumberTextWide(PathWide path) const {
  // Returns the stored text whatever the node's kind; a missing node, or one without stored text,
  // gives an empty string.
  const JsonNode* node = Lookup(path);
  return node ? std::u16string(TextView(node->stored_text)) : std::u16string();
}

std::string JsonHandle::GetNumberText(Path path) const {
  return TextFromWide(GetNumberTextWide(View(WideFromText(path))));
}

std::u16string JsonHandle::GetTextWide(PathWide path) const {
  const JsonNode* node = Lookup(path);
  if (node == nullptr) return {};
  // Numbers and booleans give their stored text, which for parsed values is the token as written;
  // strings give their content; null, arrays and objects give an empty string.
  switch (node->kind) {
    case JsonKind::kReal:
    case JsonKind::kInteger:
    case JsonKind::kBoolean:
      return std::u16string(TextView(node->stored_text));
    case JsonKind::kString:
      return std::u16string(TextView(node->value.text));
    default:
      return {};
  }
}

std::string JsonHandle::GetText(Path path) const {
  return TextFromWide(GetTextWide(View(WideFromText(path))));
}

bool JsonHandle::GetBoolWide(PathWide path) const {
  const JsonNode* node = Lookup(path);
  if (node == nullptr) return false;
  switch (node->kind) {
    case JsonKind::kReal:
      // Reals count as true only beyond 1e-7 in magnitude: 1e-8 gives false, -0.5 gives true.
      // Strings are false whatever they hold.
      return std::fabs(node->value.real) > 1e-7;
    case JsonKind::kInteger:
    case JsonKind::kBoolean:
      return node->value.integer != 0;
    default:
      return false;
  }
}

bool JsonHandle::GetBool(Path path) const { return GetBoolWide(View(WideFromText(path))); }

double JsonHandle::GetRealWide(PathWide path) const {
  const JsonNode* node = Lookup(path);
  if (node == nullptr) return 0.0;
  switch (node->kind) {
    case JsonKind::kReal:
      return node->value.real;
    case JsonKind::kInteger:
      return static_cast<double>(node->value.integer);
    case JsonKind::kBoolean:
      return node->value.integer != 0 ? 1.0 : 0.0;
    case JsonKind::kString:
      // Strings are narrowed and handed to ParseDouble, so what non-numeric text yields is decided
      // there.
      return number_text::ParseDouble(TextFromWide(TextView(node->value.text)));
    default:
      return 0.0;
  }
}

double JsonHandle::GetReal(Path path) const { return GetRealWide(View(WideFromText(path))); }

std::int64_t JsonHandle::GetInt64Wide(PathWide path) const {
  const JsonNode* node = Lookup(path);
  if (node == nullptr) return 0;
  switch (node->kind) {
    case JsonKind::kReal:
      // Reals truncate toward zero and saturate: 2.9 gives 2, -1e300 gives the int64 minimum.
      return TruncateToInt64(node->value.real);
    case JsonKind::kInteger:
      return node->value.integer;
    case JsonKind::kBoolean:
      return node->value.integer != 0 ? 1 : 0;
    case JsonKind::kString:
      return number_text::ParseInt64(TextView(node->value.text));
    default:
      return 0;
  }
}

std::int64_t JsonHandle::GetInt64(Path path) const {
  return GetInt64Wide(View(WideFromText(path)));
}

std::int32_t JsonHandle::GetIntWide(PathWide path) const {
  const JsonNode* node = Lookup(path);
  if (node == nullptr) return 0;
  switch (node->kind) {
    case JsonKind::kReal:
      // Reals and integers wrap to their low 32 bits instead of saturating: 3e9 truncates to
      // 3000000000, whose low bits read as -1294967296. Strings go through ParseInt32 instead.
      return LowBits(TruncateToInt64(node->value.real));
    case JsonKind::kInteger:
      return LowBits(node->value.integer);
    case JsonKind::kBoolean:
      return node->value.integer != 0 ? 1 : 0;
    case JsonKind::kString:
      return number_text::ParseInt32(TextView(node->value.text));
    default:
      return 0;
  }
}

std::int32_t JsonHandle::GetInt(Path path) const { return GetIntWide(View(WideFromText(path))); }

}  // namespace shengxia::json
