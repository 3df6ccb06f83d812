#pragma once

#include "player/player_object.h"
#include "player/player_value.h"

// The wrapper of the control's `controls` object, as MediaPlayer::GetControls
// returns it. Inert when it wraps nothing.
namespace shengxia::player {

class PlayerControls : public PlayerObject {
 public:
  // Starts playback (`play`, dispatch id 51). The call's status as an
  // integer (0 on success); an empty value when inert.
  PlayerValue Play();
};

}  // namespace shengxia::player
