/*
 * Wraps the player's settings object as pairs of property calls. Each getter reads a dispatch id
 * and returns a PlayerValue, and the matching setter writes the same id with a typed argument.
 * Availability, modes and media access rights take a text argument and are parameterized reads or
 * method calls. Clone copies the wrapper through CloneAs. Every call goes through PlayerObject's
 * Call template, so this class holds no state of its own.
 */
#pragma once

#include <cstdint>
#include <string_view>

#include "player/player_object.h"
#include "player/player_value.h"

// The wrapper of the player's `settings` object: volume, mute, rate, balance and modes.
namespace shengxia::player {

class PlayerSettings : public PlayerObject {
 public:
  PlayerSettings Clone() const { return CloneAs<PlayerSettings>(); }

  // A property read that still takes an argument: the text selects which availability is asked
  // about.
  PlayerValue GetIsAvailable(std::string_view text) {
    return Call<dispatch::Read(113, "0T")>(text);
  }
  PlayerValue GetAutoStart() { return Call<dispatch::Read(101)>(); }
  // Like every setter here, it returns nothing, so a rejected write cannot be told from an
  // accepted one.
  void SetAutoStart(bool on) { Call<dispatch::Write(101, "0b")>(on); }
  PlayerValue GetBaseURL() { return Call<dispatch::Read(108)>(); }
  void SetBaseURL(std::string_view text) { Call<dispatch::Write(108, "0T")>(text); }
  PlayerValue GetDefaultFrame() { return Call<dispatch::Read(109)>(); }
  void SetDefaultFrame(std::string_view text) { Call<dispatch::Write(109, "0T")>(text); }
  PlayerValue GetInvokeURLs() { return Call<dispatch::Read(103)>(); }
  void SetInvokeURLs(bool on) { Call<dispatch::Write(103, "0b")>(on); }
  PlayerValue GetMute() { return Call<dispatch::Read(104)>(); }
  void SetMute(bool on) { Call<dispatch::Write(104, "0b")>(on); }
  PlayerValue GetPlayCount() { return Call<dispatch::Read(105)>(); }
  void SetPlayCount(std::int32_t number) { Call<dispatch::Write(105, "0I")>(number); }
  PlayerValue GetRate() { return Call<dispatch::Read(106)>(); }
  // Rate alone is written as a double. Balance, volume and play count are written as 32-bit
  // integers.
  void SetRate(double value) { Call<dispatch::Write(106, "0D")>(value); }
  PlayerValue GetBalance() { return Call<dispatch::Read(102)>(); }
  void SetBalance(std::int32_t number) { Call<dispatch::Write(102, "0I")>(number); }
  PlayerValue GetVolume() { return Call<dispatch::Read(107)>(); }
  void SetVolume(std::int32_t number) { Call<dispatch::Write(107, "0I")>(number); }
  // Modes are not a property pair. Reading and setting use two separate method ids, 110 and 111,
  // each keyed by the mode's text.
  PlayerValue GetMode(std::string_view text) { return Call<dispatch::Method(110, "0T")>(text); }
  PlayerValue SetMode(std::string_view text, bool on) {
    // Unlike the void property setters, this returns the method's result, so the caller can see
    // it.
    return Call<dispatch::Method(111, "0T0b")>(text, on);
  }
  PlayerValue GetEnableErrorDialogs() { return Call<dispatch::Read(112)>(); }
  void SetEnableErrorDialogs(bool on) { Call<dispatch::Write(112, "0b")>(on); }
  // The default audio language and the access rights are only read here; no setter is offered.
  PlayerValue GetDefaultAudioLanguage() { return Call<dispatch::Read(114)>(); }
  PlayerValue GetMediaAccessRights() { return Call<dispatch::Read(115)>(); }
  // A method call whose result is returned, separate from the plain read of the rights at 115.
  PlayerValue RequestMediaAccessRights(std::string_view text) {
    return Call<dispatch::Method(116, "0T")>(text);
  }
};

}  // namespace shengxia::player
