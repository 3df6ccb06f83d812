#pragma once

#include <string_view>
#include <utility>

#include <QPointer>
#include <QWidget>

#include "player/player_cdrom_collection.h"
#include "player/player_controls.h"
#include "player/player_media.h"
#include "player/player_network.h"
#include "player/player_object.h"
#include "player/player_playlist.h"
#include "player/player_settings.h"
#include "player/player_value.h"

// The program's audio player: hosts the platform's audio player control in a
// child widget of a given parent and turns the control's members into
// methods. Until Create succeeds (and after Destroy) the player is inert:
// every member does nothing and returns an empty value.
//
// Texts are code page 936. GUI thread only.
namespace shengxia::player {

class MediaPlayer : public PlayerObject {
 public:
  // The class id text the player's control is registered under.
  static constexpr std::u16string_view kControlClassId = u"{6BF52A52-394A-11d3-B153-00C04F79FAA6}";

  // Creates the control in a new child widget of `parent` at the given
  // rectangle, with the frame of `border_style` (see FrameLook), and
  // connects to its events. Any control held before is let go first.
  // Returns the host widget's handle, never 0, or 0 when the control cannot
  // be made (no parent, or no such control); the player is then inert.
  int Create(QWidget* parent, int left, int top, int width, int height, int border_style);
  void Destroy() override;
  // A second player on the same control: the same host widget and object,
  // and a host of its own with its own event connection (no callbacks yet).
  // Destroying either leaves the other working.
  MediaPlayer Clone() const;

  // The host widget made by the last successful Create, while it exists
  // (it belongs to its parent); null otherwise.
  QWidget* host_widget() const { return host_widget_; }
  // Its handle; 0 before a successful Create and after Destroy.
  int host_window() const { return host_window_; }

  // The control's members, one line each (a dispatch-id member names its
  // dispatch id and argument signature, a by-name member its name).
  PlayerValue Close() { return Call<dispatch::Method(3)>(); }
  PlayerValue GetURL() { return Call<dispatch::Read(1)>(); }
  void SetURL(std::string_view text) { Call<dispatch::Write(1, "0T")>(text); }
  PlayerValue GetOpenState() { return Call<dispatch::Read(2)>(); }
  PlayerValue GetPlayState() { return Call<dispatch::Read(10)>(); }
  PlayerControls GetControls() const { return ReadWrapper<PlayerControls>(u"controls"); }
  PlayerSettings GetSettings() const { return ReadWrapper<PlayerSettings>(u"settings"); }
  PlayerMedia GetCurrentMedia() const { return ReadWrapper<PlayerMedia>(u"currentMedia"); }
  void SetCurrentMedia(const PlayerMedia& media) const { WriteByName(u"currentMedia", media); }
  PlayerValue GetMediaCollection() { return Call<dispatch::Read(8)>(); }
  PlayerValue GetPlaylistCollection() { return Call<dispatch::Read(9)>(); }
  PlayerValue GetVersionInfo() { return Call<dispatch::Read(11)>(); }
  PlayerValue LaunchURL(std::string_view text) { return Call<dispatch::Method(12, "0T")>(text); }
  PlayerNetwork GetNetwork() const { return ReadWrapper<PlayerNetwork>(u"network"); }
  PlayerPlaylist GetCurrentPlaylist() const {
    return ReadWrapper<PlayerPlaylist>(u"currentPlaylist");
  }
  void SetCurrentPlaylist(const PlayerPlaylist& playlist) const {
    WriteByName(u"currentPlaylist", playlist);
  }
  PlayerCdromCollection GetCdromCollection() const {
    return ReadWrapper<PlayerCdromCollection>(u"cdromCollection");
  }
  PlayerValue GetClosedCaption() { return Call<dispatch::Read(15)>(); }
  PlayerValue GetIsOnline() { return Call<dispatch::Read(16)>(); }
  PlayerValue GetError() { return Call<dispatch::Read(17)>(); }
  PlayerValue GetStatus() { return Call<dispatch::Read(18)>(); }
  PlayerValue GetDvd() { return Call<dispatch::Read(40)>(); }
  PlayerValue NewPlaylist(std::string_view text, std::string_view second_text) {
    return Call<dispatch::Method(41, "0T0T")>(text, second_text);
  }
  PlayerMedia NewMedia(std::string_view text) const {
    return CallWrapper<PlayerMedia>(u"newMedia", {TextOf(text)});
  }
  PlayerValue GetEnabled() { return Call<dispatch::Read(19)>(); }
  void SetEnabled(bool on) { Call<dispatch::Write(19, "0b")>(on); }
  PlayerValue GetFullScreen() { return Call<dispatch::Read(21)>(); }
  void SetFullScreen(bool on) { Call<dispatch::Write(21, "0b")>(on); }
  PlayerValue GetEnableContextMenu() { return Call<dispatch::Read(22)>(); }
  void SetEnableContextMenu(bool on) { Call<dispatch::Write(22, "0b")>(on); }
  void SetUiMode(std::string_view text) { Call<dispatch::Write(23, "0T")>(text); }
  PlayerValue GetUiMode() { return Call<dispatch::Read(23)>(); }
  PlayerValue GetStretchToFit() { return Call<dispatch::Read(24)>(); }
  void SetStretchToFit(bool on) { Call<dispatch::Write(24, "0b")>(on); }
  PlayerValue GetWindowlessVideo() { return Call<dispatch::Read(25)>(); }
  void SetWindowlessVideo(bool on) { Call<dispatch::Write(25, "0b")>(on); }
  PlayerValue GetIsRemote() { return Call<dispatch::Read(26)>(); }
  PlayerValue GetPlayerApplication() { return Call<dispatch::Read(27)>(); }
  PlayerValue OpenPlayer(std::string_view text) { return Call<dispatch::Method(28, "0T")>(text); }

  // Event registrations: the callback (context 0) replaces the event's
  // earlier one; before Create, or for an event the control lacks, nothing
  // happens.
  void SetOpenStateChangeHandler(EventCallback callback) { SetHandler(5001, std::move(callback)); }
  void SetPlayStateChangeHandler(EventCallback callback) { SetHandler(5101, std::move(callback)); }
  void SetAudioLanguageChangeHandler(EventCallback callback) {
    SetHandler(5102, std::move(callback));
  }
  void SetStatusChangeHandler(EventCallback callback) { SetHandler(5002, std::move(callback)); }
  void SetBufferingHandler(EventCallback callback) { SetHandler(5402, std::move(callback)); }
  void SetErrorHandler(EventCallback callback) { SetHandler(5501, std::move(callback)); }
  void SetPositionChangeHandler(EventCallback callback) { SetHandler(5202, std::move(callback)); }
  void SetCdromMediaChangeHandler(EventCallback callback) { SetHandler(5701, std::move(callback)); }
  void SetMediaErrorHandler(EventCallback callback) { SetHandler(5821, std::move(callback)); }
  void SetPlayerReconnectHandler(EventCallback callback) { SetHandler(6504, std::move(callback)); }
  void SetClickHandler(EventCallback callback) { SetHandler(6505, std::move(callback)); }
  void SetDoubleClickHandler(EventCallback callback) { SetHandler(6506, std::move(callback)); }
  void SetKeyDownHandler(EventCallback callback) { SetHandler(6507, std::move(callback)); }
  void SetKeyPressHandler(EventCallback callback) { SetHandler(6508, std::move(callback)); }
  void SetKeyUpHandler(EventCallback callback) { SetHandler(6509, std::move(callback)); }
  void SetMouseDownHandler(EventCallback callback) { SetHandler(6510, std::move(callback)); }
  void SetMouseMoveHandler(EventCallback callback) { SetHandler(6511, std::move(callback)); }
  void SetMouseUpHandler(EventCallback callback) { SetHandler(6512, std::move(callback)); }

 private:
  int host_window_ = 0;
  QPointer<QWidget> host_widget_;
};

}  // namespace shengxia::player
