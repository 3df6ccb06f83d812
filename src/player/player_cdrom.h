#pragma once

#include "player/player_object.h"
#include "player/player_playlist.h"
#include "player/player_value.h"

// The wrapper of one CD-ROM drive of the player's `cdromCollection`.
namespace shengxia::player {

class PlayerCdrom : public PlayerObject {
 public:
  PlayerCdrom Clone() const { return CloneAs<PlayerCdrom>(); }

  PlayerValue GetDriveSpecifier() { return Call<dispatch::Read(251)>(); }
  PlayerPlaylist GetPlaylist() const { return ReadWrapper<PlayerPlaylist>(u"Playlist"); }
  PlayerValue Eject() { return Call<dispatch::Method(253)>(); }
};

}  // namespace shengxia::player
