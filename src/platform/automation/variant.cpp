/*
 * Converts automation values between types. Each As* reader first calls Dereferenced, which
 * follows by-reference pointers up to eight levels and gives a plain copy, then switches on the
 * held type. Text becomes a number only through AsciiOf and std::from_chars, so only whole,
 * ASCII-only strings convert. Numbers become text through to_string or to_chars and are widened
 * back one unit per character.
 */
#include "platform/automation/variant.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "platform/automation/automation_object.h"

namespace shengxia::platform {
namespace {

// Deep enough for any real caller; stops a variant that refers to itself.
constexpr int kMaxReferenceDepth = 8;

// Texts that are numbers hold only ASCII, so narrowing them is lossless;
// anything else is rejected.
std::optional<std::string> AsciiOf(std::u16string_view text) {
  // Any unit above 0x7F makes the whole text fail, so full-width digits never parse as numbers.
  std::string ascii;
  ascii.reserve(text.size());
  for (const char16_t unit : text) {
    if (unit > 0x7F) return std::nullopt;
    ascii.push_back(static_cast<char>(unit));
  }
  return ascii;
}

// from_chars takes no leading spaces or '+', so " 5" and "+5" give nullopt. A trailing character
// leaves stop short of end, so "5x" is rejected as well.
std::optional<double> ParseDouble(std::u16string_view text) {
  const std::optional<std::string> ascii = AsciiOf(text);
  if (!ascii || ascii->empty()) return std::nullopt;
  double value = 0;
  const char* const end = ascii->data() + ascii->size();
  const auto [stop, error] = std::from_chars(ascii->data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Out-of-range text makes from_chars report an error, so "2147483648" gives nullopt. "1.5" stops
// at the '.', so it is rejected too.
std::optional<std::int32_t> ParseInt32(std::u16string_view text) {
  const std::optional<std::string> ascii = AsciiOf(text);
  if (!ascii || ascii->empty()) return std::nullopt;
  std::int32_t value = 0;
  const char* const end = ascii->data() + ascii->size();
  const auto [stop, error] = std::from_chars(ascii->data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// NaN and infinities have no integer and are refused before rounding.
std::optional<std::int32_t> RoundToInt32(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  // Half to even, as automation conversions round (the default rounding
  // mode, which nothing in this program changes).
  const double rounded = std::nearbyint(value);
  // The range is checked after rounding. 2147483647.4 rounds to 2147483647 and passes, while
  // 2147483647.5 rounds to 2147483648 and fails.
  if (rounded < std::numeric_limits<std::int32_t>::min() ||
      rounded > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(rounded);
}

std::u16string WidenAscii(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

// to_chars with no format gives the shortest text that reads back to the same double, for example
// 0.1 gives "0.1" and 1e20 gives "1e+20". A failure gives empty text.
std::u16string NumberText(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return {};
  return WidenAscii(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

// Only `text` is folded, so `lower` must already be all lower case.
bool EqualsIgnoringAsciiCase(std::u16string_view text, std::u16string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
    if (unit != lower[i]) return false;
  }
  return true;
}

}  // namespace

Variant::Variant() = default;
Variant::Variant(std::int32_t value) : value_(value) {}
Variant::Variant(double value) : value_(value) {}
Variant::Variant(bool value) : value_(value) {}
Variant::Variant(std::u16string text) : value_(std::move(text)) {}
Variant::Variant(std::u16string_view text) : value_(std::u16string(text)) {}
// A null pointer becomes an empty text, because std::u16string cannot be built from null.
Variant::Variant(const char16_t* text)
    : value_(text == nullptr ? std::u16string() : std::u16string(text)) {}
Variant::Variant(ComRef<AutomationObject> object) : value_(std::move(object)) {}

// When the target is null the variant stays kEmpty, so AsInt32 on it gives 0 and not a type
// mismatch.
Variant Variant::Int32Ref(std::int32_t* target) {
  Variant variant;
  if (target != nullptr) variant.value_ = target;
  return variant;
}

Variant Variant::VariantRef(Variant* target) {
  Variant variant;
  if (target != nullptr) variant.value_ = target;
  return variant;
}

Variant::Variant(const Variant& other) = default;
Variant::Variant(Variant&& other) noexcept = default;
Variant& Variant::operator=(const Variant& other) = default;
Variant& Variant::operator=(Variant&& other) noexcept = default;
Variant::~Variant() = default;

// This relies on VariantType listing its kinds in the same order as Storage's alternatives.
// Reordering either one alone mislabels every value.
VariantType Variant::type() const { return static_cast<VariantType>(value_.index()); }

// An integer reference is read at once and returned as a plain integer. A variant reference is
// followed one hop per pass. Anything else is copied. A chain still unresolved after eight hops,
// such as v = VariantRef(&v), gives an empty variant.
Variant Variant::Dereferenced() const {
  const Variant* current = this;
  for (int depth = 0; depth < kMaxReferenceDepth; ++depth) {
    if (std::int32_t* const* target = std::get_if<std::int32_t*>(&current->value_)) {
      return Variant(**target);
    }
    Variant* const* next = std::get_if<Variant*>(&current->value_);
    if (next == nullptr) return *current;
    current = *next;
  }
  return Variant();
}

// Text must be a whole integer, so "3.0" fails here while AsDouble accepts it. A double 2.5 gives
// 2 by half-to-even rounding.
std::optional<std::int32_t> Variant::AsInt32() const {
  const Variant value = Dereferenced();
  switch (value.type()) {
    case VariantType::kEmpty: return 0;
    case VariantType::kInt32: return std::get<std::int32_t>(value.value_);
    case VariantType::kDouble: return RoundToInt32(std::get<double>(value.value_));
    case VariantType::kBool: return std::get<bool>(value.value_) ? 1 : 0;
    case VariantType::kText: return ParseInt32(std::get<std::u16string>(value.value_));
    default: return std::nullopt;
  }
}

std::optional<double> Variant::AsDouble() const {
  const Variant value = Dereferenced();
  switch (value.type()) {
    case VariantType::kEmpty: return 0.0;
    case VariantType::kInt32: return static_cast<double>(std::get<std::int32_t>(value.value_));
    case VariantType::kDouble: return std::get<double>(value.value_);
    case VariantType::kBool: return std::get<bool>(value.value_) ? 1.0 : 0.0;
    case VariantType::kText: return ParseDouble(std::get<std::u16string>(value.value_));
    default: return std::nullopt;
  }
}

std::optional<bool> Variant::AsBool() const {
  const Variant value = Dereferenced();
  switch (value.type()) {
    case VariantType::kEmpty: return false;
    case VariantType::kInt32: return std::get<std::int32_t>(value.value_) != 0;
    case VariantType::kDouble: return std::get<double>(value.value_) != 0.0;
    case VariantType::kBool: return std::get<bool>(value.value_);
    // "TRUE" gives true and "0.0" gives false. "yes" gives nullopt, and so does empty text,
    // because ParseDouble rejects it, although an empty variant gives false.
    case VariantType::kText: {
      const std::u16string& text = std::get<std::u16string>(value.value_);
      if (EqualsIgnoringAsciiCase(text, u"true")) return true;
      if (EqualsIgnoringAsciiCase(text, u"false")) return false;
      const std::optional<double> number = ParseDouble(text);
      if (!number) return std::nullopt;
      return *number != 0.0;
    }
    default: return std::nullopt;
  }
}

std::optional<std::u16string> Variant::AsText() const {
  const Variant value = Dereferenced();
  switch (value.type()) {
    case VariantType::kEmpty: return std::u16string();
    case VariantType::kInt32:
      return WidenAscii(std::to_string(std::get<std::int32_t>(value.value_)));
    case VariantType::kDouble: return NumberText(std::get<double>(value.value_));
    // The literals convert to std::u16string, so this returns a copy the caller owns.
    case VariantType::kBool: return std::get<bool>(value.value_) ? u"true" : u"false";
    case VariantType::kText: return std::get<std::u16string>(value.value_);
    default: return std::nullopt;
  }
}

std::optional<ComRef<AutomationObject>> Variant::AsObject() const {
  const Variant value = Dereferenced();
  if (const auto* object = std::get_if<ComRef<AutomationObject>>(&value.value_)) return *object;
  return std::nullopt;
}

// Only this variant's own storage is inspected, with no dereferencing. A VariantRef whose target
// holds an Int32Ref still gives null here.
std::int32_t* Variant::int32_ref() const {
  std::int32_t* const* target = std::get_if<std::int32_t*>(&value_);
  return target == nullptr ? nullptr : *target;
}

Variant* Variant::variant_ref() const {
  Variant* const* target = std::get_if<Variant*>(&value_);
  return target == nullptr ? nullptr : *target;
}

}  // namespace shengxia::platform
