/*
 * Wraps one media item. Most members go by dispatch id through Call; isIdentical goes by name
 * because it takes another media's object. Texts go in as code page 936 and are converted to
 * UTF-16, and each read or method returns an empty value when the wrapper is inert. IsMemberOf is
 * the one member that writes back into a caller's variable.
 */
#pragma once

#include <cstdint>
#include <string_view>

#include "player/player_object.h"
#include "player/player_value.h"

// The wrapper of a media item: the player's `currentMedia`, the result of `newMedia`, the
// controls' `currentItem`, a playlist's `Item`.
namespace shengxia::player {

class PlayerMedia : public PlayerObject {
 public:
  PlayerMedia Clone() const { return CloneAs<PlayerMedia>(); }

  bool GetIsIdentical(const PlayerMedia& media) const {
    // False when this wrapper is inert, the call fails or the result is not a boolean.
    return CallForBool(u"isIdentical", platform::call_kind::kPropertyGet, {ObjectOf(media)});
  }
  PlayerValue GetSourceURL() { return Call<dispatch::Read(751)>(); }
  PlayerValue GetName() { return Call<dispatch::Read(764)>(); }
  // Signature "0T": exactly one text, as every Write requires.
  void SetName(std::string_view text) { Call<dispatch::Write(764, "0T")>(text); }
  PlayerValue GetImageSourceWidth() { return Call<dispatch::Read(752)>(); }
  PlayerValue GetImageSourceHeight() { return Call<dispatch::Read(753)>(); }
  PlayerValue GetMarkerCount() { return Call<dispatch::Read(754)>(); }
  PlayerValue GetMarkerTime(std::int32_t number) {
    return Call<dispatch::Method(755, "0I")>(number);
  }
  PlayerValue GetMarkerName(std::int32_t number) {
    return Call<dispatch::Method(756, "0I")>(number);
  }
  PlayerValue GetDuration() { return Call<dispatch::Read(757)>(); }
  PlayerValue GetDurationString() { return Call<dispatch::Read(758)>(); }
  PlayerValue GetAttributeCount() { return Call<dispatch::Read(759)>(); }
  PlayerValue GetAttributeName(std::int32_t number) {
    return Call<dispatch::Method(760, "0I")>(number);
  }
  PlayerValue GetItemInfo(std::string_view text) { return Call<dispatch::Method(761, "0T")>(text); }
  // A method, not a Write, so it takes two texts and returns the control's result.
  PlayerValue SetItemInfo(std::string_view text, std::string_view second_text) {
    return Call<dispatch::Method(762, "0T0T")>(text, second_text);
  }
  PlayerValue GetItemInfoByAtom(std::int32_t number) {
    return Call<dispatch::Method(765, "0I")>(number);
  }
  // Signature "1I": the control gets the address of `variable` itself, so anything it writes there
  // is in the variable on return.
  PlayerValue IsMemberOf(std::int32_t& variable) {
    return Call<dispatch::Method(766, "1I")>(variable);
  }
  PlayerValue IsReadOnlyItem(std::string_view text) {
    return Call<dispatch::Method(767, "0T")>(text);
  }
  PlayerValue GetError() { return Call<dispatch::Read(768)>(); }
  PlayerValue GetAttributeCountByType(std::string_view text, std::string_view second_text) {
    return Call<dispatch::Method(769, "0T0T")>(text, second_text);
  }
  // Uses all three argument slots a signature allows, handed over in the order written: text,
  // text, integer.
  PlayerValue GetItemInfoByType(std::string_view text, std::string_view second_text,
                                std::int32_t number) {
    return Call<dispatch::Method(770, "0T0T0I")>(text, second_text, number);
  }
};

}  // namespace shengxia::player
