#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The README's picture: brisvue enlarged, listing five decoyd on ports of
# their own on 127.0.0.1, sorted by Address downwards, on a virtual display
# (through run.sh's own way of taking the picture). Needs a build.
#
#   scripts/screenshot.sh [file.png]    # docs/screenshot.png by default
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
shot="${1:-docs/screenshot.png}"
case "$shot" in /*) ;; *) shot="$PWD/$shot" ;; esac

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Five decoyd on the first free ports from the game's own on.
ports=()
for port in $(seq 27910 27999); do
  [ "${#ports[@]}" -eq 5 ] && break
  log="$work/decoyd-$port.log"
  "$build/fakeserver/decoyd" "$port" </dev/null >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 20); do
    if grep -q "^socket = " "$log" || ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    pids+=("$pid")
    ports+=("$port")
  else
    wait "$pid" 2>/dev/null || true
  fi
done
if [ "${#ports[@]}" -lt 5 ]; then
  echo "no five free UDP ports from 27910 to 27999 for decoyd." >&2
  exit 1
fi

# A copy of the program with a configuration beside it, which it reads
# before any other; the window's kept size and sort in a configuration
# folder of its own.
cp "$build/client/ui/brisvue" "$work/brisvue"
{
  echo "Address 127.0.0.1"
  for port in "${ports[@]}"; do echo "Port $port"; done
  echo "IntervalBroadcast 0"
} >"$work/brisvue.cfg"
mkdir -p "$work/config/brisvue"
cat >"$work/config/brisvue/windowpos.ini" <<'EOF'
[MainWindow]
width=760
height=380
list256\sortColumn=3
list256\descending=1
EOF

export XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/config"
last="$work/decoyd-${ports[4]}.log"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
  scripts/run.sh --virtual-display "$work/brisvue" "$last" "$shot"
echo "Screenshot: $shot"
