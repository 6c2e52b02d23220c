#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The README's picture: brisvue enlarged, listing five decoyd on ports of
# their own on 127.0.0.1 and three servers of its own (one asking a
# password, one full with a friend on it, one CTF whose name and player are
# partly in Quake's green) so that the marks show, two favourites (one
# decoyd with its star, one that never answers, greyed with "no answer"),
# sorted by Address, on a virtual display (through run.sh's own
# way of taking the picture). Needs a build.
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

# Three servers with replies of their own, on the next free ports: each
# answers any datagram with its status reply; a fourth port reads and never
# answers, the favourite that is down.
python3 - "$work/marked.ports" <<'PY' &
import select, socket, sys
replies = [
    b"\\hostname\\Locked Arena\\mapname\\q2dm1\\maxclients\\8\\needpass\\1\\gamename\\baseq2\n"
    b'4 30 "Ranger"\n',
    b"\\hostname\\Full House\\mapname\\q2dm8\\maxclients\\2\\gamename\\baseq2\n"
    b'12 40 "Grunt"\n3 55 "Major"\n',
    b"\\hostname\\\xdb\xc3\xd4\xc6\xdd Capture Night\\mapname\\q2ctf1\\maxclients\\16\\game\\ctf\n"
    b'7 25 "\xc6lagger"\n',
    None,
]
socks, ports = [], []
for port in range(28000, 28100):
    if len(socks) == len(replies):
        break
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        s.bind(("127.0.0.1", port))
    except OSError:
        s.close()
        continue
    socks.append(s)
    ports.append(port)
with open(sys.argv[1], "w") as out:
    out.write("\n".join(map(str, ports)) + "\n")
while True:
    for s in select.select(socks, [], [])[0]:
        _, sender = s.recvfrom(2048)
        if replies[socks.index(s)]:
            s.sendto(b"\xff\xff\xff\xffprint\n" + replies[socks.index(s)], sender)
PY
pids+=("$!")
for _ in $(seq 50); do [ -s "$work/marked.ports" ] && break; sleep 0.1; done
mapfile -t marked <"$work/marked.ports"
silent="${marked[3]}"
marked=("${marked[@]:0:3}")

# A copy of the program with a configuration beside it, which it reads
# before any other; the window's kept size and sort in a configuration
# folder of its own.
cp "$build/client/ui/brisvue" "$work/brisvue"
{
  echo "Address 127.0.0.1"
  for port in "${ports[@]}" "${marked[@]}"; do echo "Port $port"; done
  echo "IntervalBroadcast 0"
  echo "Retries 1"
} >"$work/brisvue.cfg"
mkdir -p "$work/config/brisvue"
printf '127.0.0.1:%s\n127.0.0.1:%s\n' "${ports[1]}" "$silent" >"$work/config/brisvue/favourites"
# A friend on the full server, so that its Host cell has the friend mark.
printf 'Major\n' >"$work/config/brisvue/friends"
cat >"$work/config/brisvue/windowpos.ini" <<'EOF'
[MainWindow]
width=1270
height=420
list256\sortColumn=3
list256\descending=0
EOF

export XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/config"
last="$work/decoyd-${ports[4]}.log"
# The silent favourite is listed once the refresh has ended.
SHOT_SETTLE=2 QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1366x768x24 -nolisten tcp" \
  scripts/run.sh --virtual-display "$work/brisvue" "$last" "$shot"
echo "Screenshot: $shot"
