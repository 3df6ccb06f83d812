// Compiled once per case by the player tests: the case "valid" must compile,
// every other case must be refused by the compiler.
#include <cstdint>

#include "player/dispatch_member.h"

namespace shengxia::player {

#if defined(CASE_VALID)
// Accepted: three code pairs, matched by two texts and an integer, given in that order.
constexpr DispatchMember kMember{1, platform::call_kind::kMethod, "0T0T0I"};
PlayerValue Check(ControlHost& host, std::int32_t& variable) {
  // This descriptor takes the int32 variable by reference; CASE_VALUE_FOR_REFERENCE shows that a
  // temporary is refused for it.
  constexpr DispatchMember kByReference{2, platform::call_kind::kMethod, "1I"};
  CallMember<kByReference>(host, variable);
  return CallMember<kMember>(host, "a", "b", std::int32_t{1});
}
#elif defined(CASE_UNKNOWN_CODE)
// A code letter the descriptor does not know must stop the build.
constexpr DispatchMember kMember{1, platform::call_kind::kMethod, "0X"};
#elif defined(CASE_ODD_LENGTH)
// Codes come in pairs, so a three-character descriptor must be refused.
constexpr DispatchMember kMember{1, platform::call_kind::kMethod, "0T0"};
#elif defined(CASE_TOO_MANY_ARGUMENTS)
// Four pairs are refused, while the three in the valid case compile.
constexpr DispatchMember kMember{1, platform::call_kind::kMethod, "0I0I0I0I"};
#elif defined(CASE_TEXT_FOR_INTEGER)
constexpr DispatchMember kMember{1, platform::call_kind::kMethod, "0T0I"};
// The text "1" must not stand in for an integer.
PlayerValue Check(ControlHost& host) { return CallMember<kMember>(host, "a", "1"); }
#elif defined(CASE_MISSING_ARGUMENT)
constexpr DispatchMember kMember{1, platform::call_kind::kMethod, "0T0T"};
// One argument fewer than the descriptor's two must not compile.
PlayerValue Check(ControlHost& host) { return CallMember<kMember>(host, "a"); }
#elif defined(CASE_VALUE_FOR_REFERENCE)
constexpr DispatchMember kMember{1, platform::call_kind::kMethod, "1I"};
PlayerValue Check(ControlHost& host) { return CallMember<kMember>(host, std::int32_t{4}); }
#else
#error "no case chosen"
#endif

}  // namespace shengxia::player
