/*
 * Converts values in both directions between automation variants and the PlayerValue variant.
 * ArgumentValue and ResultValue take incoming variants, follow references and turn UTF-16 text
 * into code page 936. ResultValue substitutes the call status when the result is empty.
 * VariantOfType goes the other way: it rebuilds a variant from whichever alternative the
 * PlayerValue holds, then coerces it to the wanted type.
 */
#include "player/player_value.h"

#include "platform/automation/automation_object.h"
#include "platform/text/cp936_codec.h"

namespace shengxia::player {

using platform::Variant;
using platform::VariantType;

PlayerValue ArgumentValue(const Variant& argument) {
  // Dereferencing first makes a by-reference argument yield the value it points to, not the
  // reference.
  const Variant value = argument.Dereferenced();
  switch (value.type()) {
    case VariantType::kDouble: return *value.AsDouble();
    case VariantType::kText: return platform::Utf16ToCp936(*value.AsText());
    case VariantType::kObject: return *value.AsObject();
    // Every type not listed above falls here. When AsInt32 cannot convert the value, the result is
    // 0.
    default: return value.AsInt32().value_or(0);
  }
}

PlayerValue ResultValue(platform::Status status, const Variant& result) {
  // An empty result means the call returned nothing, so the status itself becomes the value.
  if (result.Dereferenced().IsEmpty()) return static_cast<std::int32_t>(status);
  return ArgumentValue(result);
}

Variant VariantOfType(const PlayerValue& value, VariantType type) {
  // Read the value as a variant first, then let the variant's conversions
  // decide whether it fits the wanted type.
  Variant source;
  // At most one get_if matches. A monostate matches none and leaves `source` as a default Variant.
  if (const auto* number = std::get_if<std::int32_t>(&value)) source = Variant(*number);
  if (const auto* number = std::get_if<double>(&value)) source = Variant(*number);
  if (const auto* text = std::get_if<std::string>(&value)) {
    source = Variant(platform::Cp936ToUtf16(*text));
  }
  if (const auto* object = std::get_if<platform::ComRef<platform::AutomationObject>>(&value)) {
    source = Variant(*object);
  }
  switch (type) {
    case VariantType::kInt32:
      if (const auto converted = source.AsInt32()) return Variant(*converted);
      break;
    case VariantType::kDouble:
      if (const auto converted = source.AsDouble()) return Variant(*converted);
      break;
    case VariantType::kBool:
      if (const auto converted = source.AsBool()) return Variant(*converted);
      break;
    case VariantType::kText:
      if (auto converted = source.AsText()) return Variant(std::move(*converted));
      break;
    case VariantType::kObject:
      if (auto converted = source.AsObject()) return Variant(std::move(*converted));
      break;
    default:
      break;
  }
  // Reached when the type is not one of the five handled or when the conversion failed.
  return Variant();
}

}  // namespace shengxia::player
