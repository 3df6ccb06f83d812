/*
 * Wraps the player's `network` object. Statistics are plain dispatch-id reads; buffering time and
 * maximum bandwidth are properties with a Write. Each proxy setting is a pair of methods taking a
 * text first: the getter returns the value, and the setter, being a method, also returns the
 * control's result. Every call goes through Call, whose signature fixes each argument's type at
 * compile time, and returns an empty value when the wrapper is inert.
 */
#pragma once

#include <cstdint>
#include <string_view>

#include "player/player_object.h"
#include "player/player_value.h"

// The wrapper of the player's `network` object: streaming statistics and proxy settings.
namespace shengxia::player {

class PlayerNetwork : public PlayerObject {
 public:
  PlayerNetwork Clone() const { return CloneAs<PlayerNetwork>(); }

  PlayerValue GetBandWidth() { return Call<dispatch::Read(801)>(); }
  PlayerValue GetRecoveredPackets() { return Call<dispatch::Read(802)>(); }
  PlayerValue GetSourceProtocol() { return Call<dispatch::Read(803)>(); }
  PlayerValue GetReceivedPackets() { return Call<dispatch::Read(804)>(); }
  PlayerValue GetLostPackets() { return Call<dispatch::Read(805)>(); }
  PlayerValue GetReceptionQuality() { return Call<dispatch::Read(806)>(); }
  PlayerValue GetBufferingCount() { return Call<dispatch::Read(807)>(); }
  PlayerValue GetBufferingProgress() { return Call<dispatch::Read(808)>(); }
  PlayerValue GetBufferingTime() { return Call<dispatch::Read(809)>(); }
  // Write needs exactly one argument, here a 32-bit integer.
  void SetBufferingTime(std::int32_t number) { Call<dispatch::Write(809, "0I")>(number); }
  PlayerValue GetFrameRate() { return Call<dispatch::Read(810)>(); }
  PlayerValue GetMaxBitRate() { return Call<dispatch::Read(811)>(); }
  PlayerValue GetBitRate() { return Call<dispatch::Read(812)>(); }
  // The text is converted from code page 936 to UTF-16 before the call.
  PlayerValue GetProxySettings(std::string_view text) {
    return Call<dispatch::Method(813, "0T")>(text);
  }
  // Arguments go in argument order, text then integer; the host reverses them for the control.
  PlayerValue SetProxySettings(std::string_view text, std::int32_t number) {
    return Call<dispatch::Method(814, "0T0I")>(text, number);
  }
  PlayerValue GetProxyName(std::string_view text) {
    return Call<dispatch::Method(815, "0T")>(text);
  }
  PlayerValue SetProxyName(std::string_view text, std::string_view second_text) {
    return Call<dispatch::Method(816, "0T0T")>(text, second_text);
  }
  PlayerValue GetProxyPort(std::string_view text) {
    return Call<dispatch::Method(817, "0T")>(text);
  }
  PlayerValue SetProxyPort(std::string_view text, std::int32_t number) {
    return Call<dispatch::Method(818, "0T0I")>(text, number);
  }
  PlayerValue GetProxyExceptionList(std::string_view text) {
    return Call<dispatch::Method(819, "0T")>(text);
  }
  PlayerValue SetProxyExceptionList(std::string_view text, std::string_view second_text) {
    return Call<dispatch::Method(820, "0T0T")>(text, second_text);
  }
  PlayerValue GetProxyBypassForLocal(std::string_view text) {
    return Call<dispatch::Method(821, "0T")>(text);
  }
  // Code "0b" hands `on` over as a boolean variant, true for any non-zero value.
  PlayerValue SetProxyBypassForLocal(std::string_view text, bool on) {
    return Call<dispatch::Method(822, "0T0b")>(text, on);
  }
  PlayerValue GetMaxBandwidth() { return Call<dispatch::Read(823)>(); }
  // Writes the same dispatch id 823 that GetMaxBandwidth reads.
  void SetMaxBandwidth(std::int32_t number) { Call<dispatch::Write(823, "0I")>(number); }
  PlayerValue GetDownloadProgress() { return Call<dispatch::Read(824)>(); }
  PlayerValue GetEncodedFrameRate() { return Call<dispatch::Read(825)>(); }
  PlayerValue GetFramesSkipped() { return Call<dispatch::Read(826)>(); }
};

}  // namespace shengxia::player
