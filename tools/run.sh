#!/usr/bin/env bash
# Starts Korvane from the build tree. Without a display, run it under Xvfb:
#   xvfb-run -a make run
set -euo pipefail
exe=${1:-build/korvane}
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "No display: run it as 'xvfb-run -a make run' (or set DISPLAY)." >&2
  exit 1
fi
exec "$exe"
