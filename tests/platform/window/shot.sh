#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Screenshots of the window layer's test dialogs on a virtual X display with
# a small window manager (openbox, when installed) for the title bars: each
# dialog grabbed on its own, and the whole screen. Usage: shot.sh BUILD_DIR OUT_DIR
set -euo pipefail
build="${1:?build folder}"
out="${2:?output folder}"
mkdir -p "$out"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & wm=$!; sleep 0.5; fi
  "$1/tests/platform/window/window_shot" "$2" 4000 &
  shot=$!
  sleep 2.5
  import -window root "$2/screen.png"
  wait $shot
  [ -n "${wm:-}" ] && kill $wm
  true' _ "$build" "$out"
echo "$out/screen.png"
