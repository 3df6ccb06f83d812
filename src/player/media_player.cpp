/*
 * Creates and tears down the player's host widget and control, and copies a player onto the same
 * control with a fresh host.
 */
#include "player/media_player.h"

#include <QFrame>
#include <QRect>

#include "platform/media_control/control_container.h"
#include "player/frame_look.h"

namespace shengxia::player {
namespace {


// Handles for host widgets: unique, never 0. GUI thread only, so a plain
// counter does.
int NextHostHandle() {
  // First call gives 1, then 2, 3 and so on, never 0.
  static int last = 0;
  ++last;
  if (last <= 0) last = 1;
  return last;
}

}  // namespace

int MediaPlayer::Create(QWidget* parent, int left, int top, int width, int height,
                        int border_style) {
  // The earlier control's host is let go before the new one is made, so its events stop even when
  // this Create fails.
  host().Detach();
  std::optional<platform::HostedControl> hosted = platform::ControlContainer::Create(
      kControlClassId, parent, QRect(left, top, width, height));
  if (!hosted) {
    host_window_ = 0;
    return 0;
  }
  // The frame look is set only when the host widget is a QFrame.
  if (auto* frame = qobject_cast<QFrame*>(hosted->widget)) {
    FrameLook::ForBorderStyle(border_style).ApplyTo(*frame);
  }
  host_widget_ = hosted->widget;
  // The handle is set only after the control exists, so 0 always means no successful Create.
  host_window_ = NextHostHandle();
  AttachComObject(hosted->object);
  return host_window_;
}

void MediaPlayer::Destroy() {
  PlayerObject::Destroy();
  host_window_ = 0;
  // Clearing only forgets the widget; it stays with its parent.
  host_widget_.clear();
}

MediaPlayer MediaPlayer::Clone() const {
  MediaPlayer copy;
  ShareObjectsWith(copy);
  // Both players report the same handle and widget.
  copy.host_window_ = host_window_;
  copy.host_widget_ = host_widget_;
  return copy;
}


}  // namespace shengxia::player
