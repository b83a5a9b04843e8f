# Sourced by the test and benchmark scripts: starts one Xvfb on a free display
# unless DISPLAY is already set, exports DISPLAY and stops it on exit.
korvane_start_xvfb() {
  if [[ -n ${DISPLAY:-} ]]; then return 0; fi
  local fifo display
  fifo=$(mktemp -u /tmp/korvane-xvfb-XXXXXX)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  KORVANE_XVFB_PID=$!
  read -r -t 15 display <"$fifo" || true
  rm -f "$fifo"
  if [[ -z $display ]]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$display"
  trap 'kill "$KORVANE_XVFB_PID" 2>/dev/null || true' EXIT
  echo "[xvfb] DISPLAY=$DISPLAY"
}
