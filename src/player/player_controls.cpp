/*
 * Calls member 51 as a method with no arguments through CallMember on the wrapper's host.
 */
#include "player/player_controls.h"

#include "player/dispatch_member.h"

namespace shengxia::player {
namespace {

constexpr DispatchMember kPlay{51, platform::call_kind::kMethod, ""};

}  // namespace

PlayerValue PlayerControls::Play() { return CallMember<kPlay>(host()); }

}  // namespace shengxia::player
