# board_drawn.sh -- sourced by the game's checks on a virtual X display: waiting for the board to show.
# The first frames are grey while the game loads; the board follows (slowly on a busy machine).
# wait_for_board PNG: screenshots the 1024x768 game area into PNG every half second for up to 15 s
# until it holds more than 16 colours; sets board_colours, and returns 1 when the board never came.
wait_for_board() {
  board_colours=0
  for _ in $(seq 30); do
    sleep 0.5
    import -window root -crop 1024x768+0+0 "$1" 2>/dev/null || continue
    board_colours=$(identify -format %k "$1")
    [ "$board_colours" -gt 16 ] && return 0
  done
  return 1
}
