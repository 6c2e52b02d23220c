#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Sets up, builds and runs brisvue against a local decoyd: writes a
# commented brisvue.cfg beside the program when there is none, starts
# decoyd on the port it names, starts brisvue, and stops decoyd when brisvue
# ends. Without a display brisvue runs under Xvfb with a small window
# manager: the script waits until the window lists decoyd, saves a
# screenshot, prints its path and ends by itself.
#
# decoyd takes the port that the existing brisvue.cfg names; without one,
# the game's port 27910 or the first free one up to 27999. PORT chooses
# the port instead (it must be one the existing brisvue.cfg queries).
#
#   scripts/run.sh                 # SCREENSHOT=path.png chooses the file
#   PORT=28500 scripts/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# Inside Xvfb: a window manager for the title bar, brisvue until its window
# lists decoyd, then the picture of the window with its frame.
if [ "${1:-}" = "--virtual-display" ]; then
  brisvue="$2" log="$3" shot="$4"
  title="OS/2 Brisvue v0.3"
  wm="" client="" rc=""
  stop() {
    if [ -n "$client" ]; then kill "$client" 2>/dev/null; wait "$client" 2>/dev/null || true; fi
    if [ -n "$wm" ]; then kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null || true; fi
    if [ -n "$rc" ]; then rm -f "$rc"; fi
  }
  trap stop EXIT
  if command -v openbox >/dev/null; then
    # The system's configuration, with the window placed in the middle of
    # the screen so that the whole frame is in the picture.
    rc="$(mktemp)"
    rule="<application title=\"$title\"><position force=\"yes\"><x>center</x><y>center</y></position></application>"
    if [ -f /etc/xdg/openbox/rc.xml ]; then
      sed "s|</applications>|$rule</applications>|" /etc/xdg/openbox/rc.xml >"$rc"
      openbox --sm-disable --config-file "$rc" >/dev/null 2>&1 &
    else
      openbox --sm-disable >/dev/null 2>&1 &
    fi
    wm=$!
    # Windows mapped before the manager runs would miss its placement.
    for _ in $(seq 50); do
      if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then break; fi
      sleep 0.1
    done
  fi
  "$brisvue" &
  client=$!
  # The window is up and decoyd has been asked; give the answer a moment to
  # be drawn.
  for _ in $(seq 100); do
    if xwininfo -root -tree 2>/dev/null | grep "\"$title\"" >/dev/null && grep -q "status" "$log"; then break; fi
    if ! kill -0 "$client" 2>/dev/null; then
      echo "brisvue ended before its window was shown." >&2
      exit 1
    fi
    sleep 0.1
  done
  sleep 1
  id="$(xwininfo -root -tree | grep "\"$title\"" | head -n 1 | awk '{print $1}')"
  frame="$(xwininfo -id "$id" -children | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')"
  root="$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')"
  if [ -n "$frame" ] && [ "$frame" != "$root" ]; then id="$frame"; fi
  geometry="$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
    /Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h "+" x "+" y}')"
  import -window root -crop "$geometry" +repage "$shot"
  exit 0
fi

# A port asked for is checked before anything is installed or built.
wanted="${PORT:-}"
if [ -n "$wanted" ]; then
  case "$wanted" in
    *[!0-9]* | ??????*) wanted=0 ;;
  esac
  wanted=$((10#$wanted))
  if [ "$wanted" -lt 1 ] || [ "$wanted" -gt 65535 ]; then
    echo "PORT must be a UDP port from 1 to 65535, not '$PORT'." >&2
    exit 2
  fi
fi

scripts/setup.sh
scripts/build.sh

build="${BUILD_DIR:-build}"
brisvue="$build/client/ui/brisvue"
decoyd="$build/fakeserver/decoyd"
config="$(dirname "$brisvue")/brisvue.cfg"
log="$build/decoyd.log"

decoyd_pid=""
stop_decoyd() {
  if [ -n "$decoyd_pid" ]; then
    kill "$decoyd_pid" 2>/dev/null || true
    wait "$decoyd_pid" 2>/dev/null || true
    decoyd_pid=""
  fi
}
trap stop_decoyd EXIT
trap 'exit 130' INT TERM

# Starts decoyd on port $1 and gives it a moment to bind: false when it
# ended at once (the port is taken).
start_decoyd() {
  : >"$log"
  "$decoyd" "$1" </dev/null >"$log" 2>&1 &
  decoyd_pid=$!
  for _ in $(seq 20); do
    if grep -q "^socket = " "$log"; then return 0; fi
    if ! kill -0 "$decoyd_pid" 2>/dev/null; then
      wait "$decoyd_pid" 2>/dev/null || true
      decoyd_pid=""
      return 1
    fi
    sleep 0.1
  done
  return 0
}

write_config() {
  cat >"$config" <<EOF
; brisvue.cfg: what brisvue queries and how it starts the game.
; One "Key value" per line; a semicolon starts a comment.

; Hosts or broadcast addresses to query, one Address line each.
Address 127.0.0.1

; UDP ports to query on every address (here: the local decoyd's).
Port $1

; Seconds between automatic refreshes; 0 refreshes only on demand.
IntervalBroadcast 30

; Where the game is, for Connect in the server list's popup menu:
;Quake2Fullpath /usr/games/quake2
;Quake2Arguments +set skill 1
;Quake2Libpath /usr/lib/quake2
EOF
  echo "Wrote $config (decoyd's port $1)."
}

if [ -f "$config" ]; then
  ports="$(sed -n 's/^[[:blank:]]*[Pp][Oo][Rr][Tt][[:blank:]]\{1,\}0*\([0-9]\{1,5\}\).*/\1/p' "$config")"
  port="$(printf '%s\n' "$ports" | head -n 1)"
  if [ -z "$port" ]; then
    echo "$config names no port; remove it to have it written anew." >&2
    exit 1
  fi
  if [ -n "$wanted" ]; then
    # brisvue would never ask a decoyd on a port its configuration lacks.
    if ! printf '%s\n' "$ports" | grep -qx "$wanted"; then
      echo "$config does not query PORT=$wanted (it names $(echo $ports | tr ' ' ',')); remove it to have it written anew." >&2
      exit 1
    fi
    port="$wanted"
  fi
  if ! start_decoyd "$port"; then
    echo "decoyd could not take port $port, which $config names:" >&2
    cat "$log" >&2
    exit 1
  fi
elif [ -n "$wanted" ]; then
  if ! start_decoyd "$wanted"; then
    echo "decoyd could not take port $wanted (PORT):" >&2
    cat "$log" >&2
    exit 1
  fi
  port="$wanted"
  write_config "$port"
else
  # The game's own port unless something holds it already.
  port=""
  for candidate in 27910 $(seq 27911 27999); do
    if start_decoyd "$candidate"; then
      port="$candidate"
      break
    fi
  done
  if [ -z "$port" ]; then
    echo "decoyd found no free UDP port from 27910 to 27999." >&2
    exit 1
  fi
  write_config "$port"
fi
echo "decoyd listens on UDP port $port (log: $log)."

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$brisvue" || true
  exit 0
fi

# No display: a virtual one, where this script runs itself once more to
# show the window and take its picture.
shot="${SCREENSHOT:-$build/screenshot.png}"
case "$shot" in /*) ;; *) shot="$PWD/$shot" ;; esac
xvfb-run -a -s "-screen 0 800x600x24 -nolisten tcp" "$0" --virtual-display "$brisvue" "$log" "$shot"
echo "Screenshot: $shot"
