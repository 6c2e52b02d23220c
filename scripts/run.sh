#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Sets up, builds and runs brisvue against a local decoyd: installs only
# what building and running the two programs needs, builds only them (into
# build-run/, or BUILD_DIR), writes a commented brisvue.cfg beside the
# program when there is none, starts decoyd on the port it names, starts
# brisvue, and stops decoyd when brisvue ends. Without a display brisvue
# runs under Xvfb: the script waits until the window lists decoyd, saves a
# screenshot, prints its path and ends by itself.
#
# decoyd takes the port that the existing brisvue.cfg names; without one,
# the game's port 27910 or the first free one up to 27999. When the port of
# the brisvue.cfg this script wrote (and nobody changed since) is taken, it
# chooses a free one again and writes the file anew; a file of anyone
# else's is left as it is. PORT chooses the port instead (it must be one
# that a brisvue.cfg not written here queries).
#
#   scripts/run.sh                 # SCREENSHOT=path.png chooses the file
#   PORT=28500 scripts/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# Inside Xvfb: a window manager for the title bar when there is one,
# brisvue until its window lists decoyd, then the picture of the window
# (with its frame when it has one).
if [ "${1:-}" = "--virtual-display" ]; then
  brisvue="$2" log="$3" shot="$4"
  title="Brisvue"
  wm="" client="" rc=""
  stop() {
    # Either may have ended by itself already.
    if [ -n "$client" ]; then kill "$client" 2>/dev/null || true; wait "$client" 2>/dev/null || true; fi
    if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true; fi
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
  sleep "${SHOT_SETTLE:-1}"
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

scripts/setup.sh run
build="${BUILD_DIR:-build-run}"
# The tests are left out: they need what only scripts/setup.sh installs.
BUILD_DIR="$build" scripts/build.sh -DBRISVUE_TESTS=OFF

brisvue="$build/client/ui/brisvue"
decoyd="$build/fakeserver/decoyd"
config="$(dirname "$brisvue")/brisvue.cfg"
log="$build/decoyd.log"

decoyd_pid="" runtime=""
stop_decoyd() {
  if [ -n "$decoyd_pid" ]; then
    kill "$decoyd_pid" 2>/dev/null || true
    wait "$decoyd_pid" 2>/dev/null || true
    decoyd_pid=""
  fi
  if [ -n "$runtime" ]; then rm -rf "$runtime"; fi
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

# decoyd on the first of the given ports it can take (in $port); false
# when it can take none.
start_on_first_free() {
  for candidate in "$@"; do
    if start_decoyd "$candidate"; then
      port="$candidate"
      return 0
    fi
  done
  return 1
}

# The brisvue.cfg this script writes for decoyd's port $1. A file that
# still reads exactly so is this script's own, to write anew.
config_text() {
  cat <<EOF
; brisvue.cfg: what brisvue queries and how it starts the game.
; One "Key value" per line; a semicolon starts a comment.
; Written by scripts/run.sh, which writes it anew with another port when
; this one is taken, unless the file has been changed.

; Hosts or broadcast addresses to query, one Address line each.
Address 127.0.0.1

; UDP ports to query on every address (here: the local decoyd's).
Port $1

; Seconds between automatic refreshes; 0 refreshes only on demand.
IntervalBroadcast 30

; Where the game is, for Connect in the server list's popup menu (without
; it, the first of q2pro, quake2 and yquake2 on the PATH):
;Quake2Fullpath /usr/games/quake2
;Quake2Arguments +set skill 1
;Quake2Libpath /usr/lib/quake2
EOF
}

write_config() {
  config_text "$1" >"$config"
  echo "Wrote $config (decoyd's port $1)."
}

ports="" port=""
if [ -f "$config" ]; then
  ports="$(sed -n 's/^[[:blank:]]*[Pp][Oo][Rr][Tt][[:blank:]]\{1,\}0*\([0-9]\{1,5\}\).*/\1/p' "$config")"
  port="$(printf '%s\n' "$ports" | head -n 1)"
fi
own=false
if [ -n "$port" ] && [ "$(cat "$config")" = "$(config_text "$port")" ]; then own=true; fi

if [ -f "$config" ] && ! $own; then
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
  if [ "$port" != "$wanted" ]; then write_config "$wanted"; fi
  port="$wanted"
else
  # The port written before, else the game's own, else the first free one
  # after it.
  written="$port"
  # shellcheck disable=SC2086  # no port written yet: nothing to try first
  if ! start_on_first_free $written 27910 $(seq 27911 27999); then
    echo "decoyd found no free UDP port from 27910 to 27999." >&2
    exit 1
  fi
  if [ -n "$written" ] && [ "$port" != "$written" ]; then echo "Port $written is taken."; fi
  if [ "$port" != "$written" ]; then write_config "$port"; fi
fi
echo "decoyd listens on UDP port $port (log: $log)."

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$brisvue" || true
  exit 0
fi

# No display: a virtual one, where this script runs itself once more to
# show the window and take its picture. The window opens in the middle of
# the screen, also without a window manager, at a size that shows host
# names and addresses whole, kept in a folder of this run's own (the user's
# own kept places are neither read nor changed), and Qt gets the runtime
# folder it asks for when the session has none.
shot="${SCREENSHOT:-$build/screenshot.png}"
case "$shot" in /*) ;; *) shot="$PWD/$shot" ;; esac
places="$(cd "$build" && pwd)/headless-config"
mkdir -p "$places/brisvue"
cat >"$places/brisvue/windowpos.ini" <<'EOF'
[MainWindow]
x=132
y=194
width=760
height=380
EOF
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  runtime="$(mktemp -d)"
  export XDG_RUNTIME_DIR="$runtime"
fi
XDG_CONFIG_HOME="$places" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" --virtual-display "$brisvue" "$log" "$shot"
echo "Screenshot: $shot"
