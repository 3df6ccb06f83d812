/*
 * Wraps the CD-ROM collection: a count read by dispatch id, and drive lookups made by name that
 * each return a new PlayerCdrom wrapper.
 */
#pragma once

#include <cstdint>
#include <string_view>

#include "player/player_cdrom.h"
#include "player/player_object.h"
#include "player/player_value.h"

// The wrapper of the player's `cdromCollection` object: its drives.
namespace shengxia::player {

class PlayerCdromCollection : public PlayerObject {
 public:
  PlayerCdromCollection Clone() const { return CloneAs<PlayerCdromCollection>(); }

  PlayerValue GetCount() { return Call<dispatch::Read(301)>(); }
  // The number goes as a 32-bit integer variant; an inert collection or a failed call gives an
  // inert PlayerCdrom.
  PlayerCdrom Item(std::int32_t number) const {
    return CallWrapper<PlayerCdrom>(u"Item", {platform::Variant(number)});
  }
  PlayerCdrom GetByDriveSpecifier(std::string_view text) const {
    return CallWrapper<PlayerCdrom>(u"getByDriveSpecifier", {TextOf(text)});
  }
};

}  // namespace shengxia::player
