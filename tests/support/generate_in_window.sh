# Sourced by the tests that drive the real window with xdotool.
#
# generate_with_first_voice WINDOW: in the window WINDOW (on $DISPLAY),
# chooses the first scene, its first voice type and its first voice, and
# clicks "生 成". The positions are the window's layout: list boxes in the
# group at (448, 112), the button in the group at (736, 280).
generate_with_first_voice() {
  local X Y WINDOW SCREEN WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1")"  # X, Y of the client area
  local click_at
  click_at() {  # x y inside the client area
    xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1
    sleep 0.3
  }
  click_at $((448 + 40 + 20)) $((112 + 22 + 9))     # the first scene
  click_at $((448 + 160 + 20)) $((112 + 22 + 9))    # its first voice type
  click_at $((448 + 40 + 20)) $((112 + 140 + 9))    # its first voice
  click_at $((736 + 200 + 36)) $((112 + 168 + 24))  # 生 成
}
