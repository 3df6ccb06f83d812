/*
 * Maps a border style of Create to a QFrame shape, shadow and line widths, and sets those four on
 * a frame.
 */
#include "player/frame_look.h"

namespace shengxia::player {

FrameLook FrameLook::ForBorderStyle(int border_style) {
  switch (border_style) {
    case 1: return {QFrame::Panel, QFrame::Sunken, 2, 0};
    case 2: return {QFrame::Panel, QFrame::Raised, 2, 0};
    case 3: return {QFrame::Panel, QFrame::Sunken, 1, 0};
    // Only the framed style uses a mid line: one raised outer line around one sunken inner one.
    case 4: return {QFrame::Box, QFrame::Raised, 1, 1};
    case 5: return {QFrame::Box, QFrame::Plain, 1, 0};
    // Style 0 and any unknown value give the default look: no frame, plain, zero widths.
    default: return {};
  }
}

void FrameLook::ApplyTo(QFrame& frame) const {
  frame.setFrameShape(shape);
  frame.setFrameShadow(shadow);
  frame.setLineWidth(line_width);
  frame.setMidLineWidth(mid_line_width);
}

}  // namespace shengxia::player
