#include "player/player_controls.h"

namespace shengxia::player {

namespace {
constexpr std::int32_t kPlayId = 51;
}  // namespace

PlayerValue PlayerControls::Play() { return host().Call(kPlayId, platform::call_kind::kMethod, {}); }

}  // namespace shengxia::player
