#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/automation/com_ref.h"
#include "platform/automation/status.h"
#include "platform/automation/variant.h"

// A value handed back by a player wrapper: nothing (the call was not made),
// a 32-bit integer, a double, a code page 936 text or an object reference.
namespace shengxia::player {

using PlayerValue = std::variant<std::monostate, std::int32_t, double, std::string,
                                 platform::ComRef<platform::AutomationObject>>;

// The value of a call's result: no result gives the call's status as an
// integer (0 on success); texts become code page 936; booleans 1 or 0;
// by-reference values what they point to; numbers and objects as they are.
PlayerValue ResultValue(platform::Status status, const platform::Variant& result);

// An event argument as a callback receives it: as ResultValue, except that
// an empty argument is the integer 0.
PlayerValue ArgumentValue(const platform::Variant& argument);

// `value` as a variant of `type`, for an event's result; an empty variant
// when it cannot be converted.
platform::Variant VariantOfType(const PlayerValue& value, platform::VariantType type);

}  // namespace shengxia::player
