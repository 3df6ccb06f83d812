#pragma once

#include <QFrame>

// The frame a player's host widget gets for a border style of Create:
// 0 none, 1 sunken, 2 raised, 3 thin sunken, 4 framed (raised outside,
// sunken inside), 5 a single line; any other value none.
namespace shengxia::player {

struct FrameLook {
  QFrame::Shape shape = QFrame::NoFrame;
  QFrame::Shadow shadow = QFrame::Plain;
  int line_width = 0;
  int mid_line_width = 0;

  static FrameLook ForBorderStyle(int border_style);
  void ApplyTo(QFrame& frame) const;
};

}  // namespace shengxia::player
