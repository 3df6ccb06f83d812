/*
 * Wraps the player's `controls` object. Transport, position, marker and audio-language members go
 * by dispatch id through Call, which checks their arguments against the signature at compile time.
 * The current item and playItem go by name, because they take or return the object a PlayerMedia
 * wraps. Each Get or method returns the control's value, or an empty one when the wrapper is
 * inert; the Set members drop whatever comes back.
 */
#pragma once

#include <cstdint>
#include <string_view>

#include "player/player_media.h"
#include "player/player_object.h"
#include "player/player_value.h"

// The wrapper of the player's `controls` object: transport, position and audio languages.
namespace shengxia::player {

class PlayerControls : public PlayerObject {
 public:
  PlayerControls Clone() const { return CloneAs<PlayerControls>(); }

  // The only read here with an argument: the text is turned from code page 936 into UTF-16 and
  // handed over with the read.
  PlayerValue GetIsAvailable(std::string_view text) { return Call<dispatch::Read(62, "0T")>(text); }
  PlayerValue Play() { return Call<dispatch::Method(51)>(); }
  PlayerValue Stop() { return Call<dispatch::Method(52)>(); }
  PlayerValue Pause() { return Call<dispatch::Method(53)>(); }
  PlayerValue FastForward() { return Call<dispatch::Method(54)>(); }
  PlayerValue FastReverse() { return Call<dispatch::Method(55)>(); }
  PlayerValue GetCurrentPosition() { return Call<dispatch::Read(56)>(); }
  // Signature "0D" hands the position over as a double variant.
  void SetCurrentPosition(double value) { Call<dispatch::Write(56, "0D")>(value); }
  PlayerValue GetCurrentPositionString() { return Call<dispatch::Read(57)>(); }
  PlayerValue Next() { return Call<dispatch::Method(58)>(); }
  PlayerValue Previous() { return Call<dispatch::Method(59)>(); }
  PlayerMedia GetCurrentItem() const { return ReadWrapper<PlayerMedia>(u"currentItem"); }
  // Writes the property by name with the object the media wraps; an inert media hands over an
  // empty object.
  void SetCurrentItem(const PlayerMedia& media) const { WriteByName(u"currentItem", media); }
  PlayerValue GetCurrentMarker() { return Call<dispatch::Read(61)>(); }
  void SetCurrentMarker(std::int32_t number) { Call<dispatch::Write(61, "0I")>(number); }
  // By name rather than by dispatch id, since the argument is an object; no result is returned.
  void PlayItem(const PlayerMedia& media) const {
    CallByName(u"playItem", platform::call_kind::kMethod, {ObjectOf(media)});
  }
  // Signature "0I" hands the number over as a 32-bit integer.
  PlayerValue Step(std::int32_t number) { return Call<dispatch::Method(64, "0I")>(number); }
  PlayerValue GetAudioLanguageCount() { return Call<dispatch::Read(65)>(); }
  PlayerValue GetAudioLanguageID(std::int32_t number) {
    return Call<dispatch::Method(66, "0I")>(number);
  }
  PlayerValue GetAudioLanguageDescription(std::int32_t number) {
    return Call<dispatch::Method(67, "0I")>(number);
  }
  PlayerValue GetCurrentAudioLanguage() { return Call<dispatch::Read(68)>(); }
  // Writes dispatch id 68, a different property from the index setter below at 69.
  void SetCurrentAudioLanguage(std::int32_t number) { Call<dispatch::Write(68, "0I")>(number); }
  PlayerValue GetCurrentAudioLanguageIndex() { return Call<dispatch::Read(69)>(); }
  void SetCurrentAudioLanguageIndex(std::int32_t number) {
    Call<dispatch::Write(69, "0I")>(number);
  }
  PlayerValue GetLanguageName(std::int32_t number) {
    return Call<dispatch::Method(70, "0I")>(number);
  }
  PlayerValue GetCurrentPositionTimecode() { return Call<dispatch::Read(71)>(); }
  // The text is converted from code page 936 before the write.
  void SetCurrentPositionTimecode(std::string_view text) { Call<dispatch::Write(71, "0T")>(text); }
};

}  // namespace shengxia::player
