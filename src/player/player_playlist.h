/*
 * Wraps a playlist automation object for the player code. Each accessor forwards to PlayerObject:
 * most go through the Call template with a numeric dispatch id and an argument format, and hand
 * back the result as a PlayerValue. Item lookup, insertion, appending and removal instead go
 * through CallByName with a member name, because they must pass or return media objects. GetItem
 * builds a PlayerMedia wrapper, and ObjectOf unwraps one for the call.
 */
#pragma once

#include <cstdint>
#include <string_view>

#include "player/player_media.h"
#include "player/player_object.h"
#include "player/player_value.h"

// The wrapper of a playlist: the player's `currentPlaylist` or a drive's `Playlist`.
namespace shengxia::player {

class PlayerPlaylist : public PlayerObject {
 public:
  PlayerPlaylist Clone() const { return CloneAs<PlayerPlaylist>(); }

  PlayerValue GetCount() { return Call<dispatch::Read(201)>(); }
  PlayerValue GetName() { return Call<dispatch::Read(202)>(); }
  // Writes through the same dispatch id that GetName reads, so the name is one property. Being
  // void, it gives the caller no result.
  void SetName(std::string_view text) { Call<dispatch::Write(202, "0T")>(text); }
  PlayerValue GetAttributeCount() { return Call<dispatch::Read(210)>(); }
  PlayerValue GetAttributeName(std::int32_t number) {
    return Call<dispatch::Read(211, "0I")>(number);
  }
  PlayerMedia GetItem(std::int32_t number) const {
    // The index is the one argument of the "Item" read, and ReadWrapper turns the returned object
    // into a PlayerMedia.
    return ReadWrapper<PlayerMedia>(u"Item", {platform::Variant(number)});
  }
  // A method call rather than a property read, despite the Get prefix; 204 is its setting
  // counterpart.
  PlayerValue GetItemInfo(std::string_view text) { return Call<dispatch::Method(203, "0T")>(text); }
  PlayerValue SetItemInfo(std::string_view text, std::string_view second_text) {
    return Call<dispatch::Method(204, "0T0T")>(text, second_text);
  }
  PlayerValue GetIsIdentical(std::int32_t& variable) {
    return Call<dispatch::Read(213, "1I")>(variable);
  }
  PlayerValue Clear() { return Call<dispatch::Method(205)>(); }
  void InsertItem(std::int32_t number, const PlayerMedia& media) const {
    // The outcome of the by-name call is discarded, so a failed insert is not visible to the
    // caller.
    CallByName(u"insertItem", platform::call_kind::kMethod,
               {platform::Variant(number), ObjectOf(media)});
  }
  void AppendItem(const PlayerMedia& media) const {
    CallByName(u"appendItem", platform::call_kind::kMethod, {ObjectOf(media)});
  }
  void RemoveItem(const PlayerMedia& media) const {
    CallByName(u"removeItem", platform::call_kind::kMethod, {ObjectOf(media)});
  }
  // Both positions are passed as int32 in the order given.
  PlayerValue MoveItem(std::int32_t number, std::int32_t second_number) {
    return Call<dispatch::Method(209, "0I0I")>(number, second_number);
  }
};

}  // namespace shengxia::player
