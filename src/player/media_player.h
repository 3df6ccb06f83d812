#pragma once

#include <string_view>

#include <QPointer>
#include <QWidget>

#include "player/player_controls.h"
#include "player/player_object.h"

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

  // Writes the control's `URL` (dispatch id 1): a local path or an address.
  void SetURL(std::string_view text);
  // A new wrapper of the control's `controls` object; inert when the player
  // is.
  PlayerControls GetControls() const;

 private:
  int host_window_ = 0;
  QPointer<QWidget> host_widget_;
};

}  // namespace shengxia::player
