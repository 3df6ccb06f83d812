#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/automation/com_ref.h"

// The value that crosses an automation call: an argument, a result or an
// event parameter. It holds one of the types below; the As* readers convert
// between them the way an automation caller expects and answer nullopt when
// no conversion exists (the callee then reports a type mismatch).
//
// A by-reference value points at the caller's variable and does not own it;
// the readers look through it. Not thread-safe.
namespace shengxia::platform {

class AutomationObject;

enum class VariantType {
  kEmpty,
  kInt32,
  kDouble,
  kBool,
  kText,        // UTF-16
  kObject,      // ComRef<AutomationObject>, possibly empty
  kInt32Ref,    // std::int32_t* owned by the caller
  kVariantRef,  // Variant* owned by the caller
};

class Variant {
 public:
  Variant();
  explicit Variant(std::int32_t value);
  explicit Variant(double value);
  explicit Variant(bool value);
  explicit Variant(std::u16string text);
  explicit Variant(std::u16string_view text);
  explicit Variant(const char16_t* text);
  explicit Variant(ComRef<AutomationObject> object);
  // By-reference values; a null pointer gives an empty variant.
  static Variant Int32Ref(std::int32_t* target);
  static Variant VariantRef(Variant* target);

  Variant(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;
  ~Variant();

  VariantType type() const;
  bool IsEmpty() const { return type() == VariantType::kEmpty; }

  // The value itself, following by-reference values (at most a few levels,
  // so that a variant referring to itself cannot loop): a by-reference
  // integer gives its integer, a by-reference variant a copy of its target.
  Variant Dereferenced() const;

  // Conversions, after following references:
  // - AsInt32: integers; doubles rounded half to even when in range; booleans
  //   as 1 / 0; texts holding a whole decimal integer; empty as 0.
  // - AsDouble: integers, doubles, booleans as 1 / 0, decimal texts, empty 0.
  // - AsBool: booleans; numbers as "not zero"; texts "true" / "false" (any
  //   case) or a number; empty as false.
  // - AsText: texts; integers and doubles in their shortest decimal form;
  //   booleans as "true" / "false"; empty as "".
  // - AsObject: objects only (the ComRef may be empty).
  // Everything else, objects in particular, gives nullopt.
  std::optional<std::int32_t> AsInt32() const;
  std::optional<double> AsDouble() const;
  std::optional<bool> AsBool() const;
  std::optional<std::u16string> AsText() const;
  std::optional<ComRef<AutomationObject>> AsObject() const;

  // The targets of by-reference values; null for other types.
  std::int32_t* int32_ref() const;
  Variant* variant_ref() const;

 private:
  using Storage = std::variant<std::monostate, std::int32_t, double, bool, std::u16string,
                               ComRef<AutomationObject>, std::int32_t*, Variant*>;
  Storage value_;
};

}  // namespace shengxia::platform
