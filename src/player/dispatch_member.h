#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/automation/automation_object.h"
#include "platform/automation/variant.h"
#include "platform/text/cp936_codec.h"
#include "player/control_host.h"
#include "player/player_value.h"

// The dispatch-id channel of the player wrappers, as data: a member is its
// dispatch id, call kind and argument signature, and CallMember checks at
// compile time that the arguments fit the signature before turning them into
// variants for ControlHost::Call.
namespace shengxia::player {

// How one argument is handed to the control.
enum class ArgumentCode : std::uint8_t {
  kText,      // "0T": a code page 936 text, handed over as UTF-16
  kInt32,     // "0I": a 32-bit integer
  kBool,      // "0b": a boolean; a non-zero integer is true
  kDouble,    // "0D": a double
  kInt32Ref,  // "1I": the caller's 32-bit variable, which the control may write
};

namespace detail {
// Not constexpr: reaching it while a signature is checked at compile time
// makes the literal fail to compile.
inline void UnknownArgumentCode() {}
}  // namespace detail

// A member's argument signature: one two-character code per argument, in
// argument order (first character the passing mode, second the type), as
// listed for ArgumentCode. Made from a literal at compile time only, so an
// unknown code or a stray character does not compile. Public members keep it
// usable as a template argument.
struct ArgumentSignature {
  static constexpr std::size_t kMaxArguments = 3;

  consteval ArgumentSignature(const char* text) {
    std::string_view codes(text);
    while (!codes.empty()) {
      if (codes.size() < 2 || size == kMaxArguments) detail::UnknownArgumentCode();
      arguments[size++] = CodeOf(codes.substr(0, 2));
      codes.remove_prefix(2);
    }
  }

  std::array<ArgumentCode, kMaxArguments> arguments{};
  std::size_t size = 0;

 private:
  static consteval ArgumentCode CodeOf(std::string_view code) {
    if (code == "0T") return ArgumentCode::kText;
    if (code == "0I") return ArgumentCode::kInt32;
    if (code == "0b") return ArgumentCode::kBool;
    if (code == "0D") return ArgumentCode::kDouble;
    if (code != "1I") detail::UnknownArgumentCode();
    return ArgumentCode::kInt32Ref;
  }
};

// One member of a control reached by dispatch id.
struct DispatchMember {
  std::int32_t dispatch_id = 0;
  int call_kind = platform::call_kind::kMethod;
  ArgumentSignature signature = "";
};

namespace detail {
// Not constexpr, like UnknownArgumentCode: a property write takes exactly
// one argument.
inline void WriteWithoutOneArgument() {}
}  // namespace detail

// The three kinds of dispatch-id member, for one-line member definitions:
// Call<dispatch::Read(10)>(), Call<dispatch::Write(1, "0T")>(url).
namespace dispatch {
consteval DispatchMember Read(std::int32_t dispatch_id, ArgumentSignature signature = "") {
  return {dispatch_id, platform::call_kind::kPropertyGet, signature};
}
consteval DispatchMember Write(std::int32_t dispatch_id, ArgumentSignature signature) {
  if (signature.size != 1) detail::WriteWithoutOneArgument();
  return {dispatch_id, platform::call_kind::kPropertyPut, signature};
}
consteval DispatchMember Method(std::int32_t dispatch_id, ArgumentSignature signature = "") {
  return {dispatch_id, platform::call_kind::kMethod, signature};
}
}  // namespace dispatch

// Whether a wrapper's argument of type `T` (as a forwarding reference sees
// it) may be passed under `code`. By-reference integers must be modifiable
// std::int32_t variables; the others take their own type only, so that a
// text cannot slip in where a number is expected or the other way round.
template <ArgumentCode kCode, typename T>
constexpr bool ArgumentFits() {
  using Value = std::remove_cvref_t<T>;
  switch (kCode) {
    case ArgumentCode::kText: return std::is_convertible_v<T, std::string_view>;
    case ArgumentCode::kInt32: return std::is_same_v<Value, std::int32_t>;
    case ArgumentCode::kBool:
      return std::is_same_v<Value, bool> || std::is_same_v<Value, std::int32_t>;
    case ArgumentCode::kDouble: return std::is_same_v<Value, double>;
    case ArgumentCode::kInt32Ref: return std::is_same_v<T, std::int32_t&>;
  }
  return false;
}

template <ArgumentSignature kSignature, typename... Args, std::size_t... kIndex>
constexpr bool EachArgumentFits(std::index_sequence<kIndex...>) {
  return (ArgumentFits<kSignature.arguments[kIndex], Args>() && ...);
}

// True when `Args` are as many as the signature's codes and each fits its
// code.
template <ArgumentSignature kSignature, typename... Args>
concept FitsSignature = sizeof...(Args) == kSignature.size&& EachArgumentFits<kSignature, Args...>(
                                               std::index_sequence_for<Args...>{});

// The variant handed to the control for one argument.
template <ArgumentCode kCode, typename T>
platform::Variant ArgumentVariant(T&& value) {
  if constexpr (kCode == ArgumentCode::kText) {
    return platform::Variant(platform::Cp936ToUtf16(std::string_view(value)));
  } else if constexpr (kCode == ArgumentCode::kInt32) {
    return platform::Variant(static_cast<std::int32_t>(value));
  } else if constexpr (kCode == ArgumentCode::kBool) {
    return platform::Variant(value != 0);
  } else if constexpr (kCode == ArgumentCode::kDouble) {
    return platform::Variant(static_cast<double>(value));
  } else {
    return platform::Variant::Int32Ref(&value);
  }
}

// Calls `kMember` through `host` with `args` in argument order (the host
// hands them to the control reversed). A by-reference integer is the
// caller's variable itself, so whatever the control writes there is in it
// when the call returns. The result as ControlHost::Call gives it: empty
// when the host holds nothing.
template <DispatchMember kMember, typename... Args>
requires FitsSignature<kMember.signature, Args...> PlayerValue CallMember(ControlHost& host,
                                                                          Args&&... args) {
  return [&]<std::size_t... kIndex>(std::index_sequence<kIndex...>) {
    return host.Call(
        kMember.dispatch_id, kMember.call_kind,
        {ArgumentVariant<kMember.signature.arguments[kIndex]>(std::forward<Args>(args))...});
  }
  (std::index_sequence_for<Args...>{});
}

}  // namespace shengxia::player
