#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Tries the Debian package as a new user's machine would get it: makes a
# fresh Debian 12 with debootstrap in a scratch folder, installs the package
# there with apt-get, runs brisvue --version and --help, has brisvue from
# the package list a local decoyd with a configuration in an ordinary
# user's own folder (its window under Xvfb, read back with tesseract: the
# row of decoyd and its players), then removes and purges the package and
# checks that nothing of it is left. Root only (debootstrap, chroot, mounts, network
# namespaces); the package is never installed on this machine itself.
#
#   scripts/chroot-test.sh                  # builds the package into build/ (BUILD_DIR) first
#   scripts/chroot-test.sh BUILD_FOLDER     # the package of a folder that is built already
#   scripts/chroot-test.sh PACKAGE.deb
#
# Exit status 0 when every step passed, 1 when one failed, 77 when it can't
# run here (not root, a tool is missing, or no Debian archive answers).
# It takes about a minute, most of it debootstrap and apt-get.
#
# brisvue runs only inside a network namespace of its own with nothing but
# loopback, so no datagram of it can leave the machine (the packaged
# configuration broadcasts to 255.255.255.255). A screenshot of its window
# is left in the build folder (or beside the scratch folder) and its path
# printed. MIRROR names
# a Debian mirror for debootstrap (its default otherwise); KEEP=1 keeps the
# scratch folder.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  echo "chroot-test.sh must run as root (debootstrap, chroot, network namespaces)." >&2
  exit 77
fi
for tool in debootstrap unshare ip chroot convert tesseract; do
  if ! command -v "$tool" >/dev/null; then
    echo "chroot-test.sh needs $tool (apt-get install debootstrap iproute2 imagemagick tesseract-ocr)." >&2
    exit 77
  fi
done

start=$(date +%s)
step() { echo "== [$(($(date +%s) - start)) s] $*"; }

scratch="$(mktemp -d /var/tmp/brisvue-chroot.XXXXXX)"
root="$scratch/root"
cleanup() {
  # Whatever still runs inside the chroot goes first, then the mounts; the
  # folder is removed only on its own file system, never through a mount.
  if [ -d "$root" ]; then
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
      if [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$root" ]; then kill -9 "$pid" 2>/dev/null || true; fi
    done
    for mount in "$root/proc" "$root/dev/pts"; do
      if mountpoint -q "$mount"; then umount -l "$mount"; fi
    done
  fi
  if [ "${KEEP:-0}" = 1 ]; then
    echo "kept: $scratch"
  else
    rm -rf --one-file-system "$scratch"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

deb="${1:-}"
build="${BUILD_DIR:-build}"
if [ -z "$deb" ]; then
  step "building into $build"
  scripts/build.sh >/dev/null
elif [ -d "$deb" ]; then
  build="$deb"
  deb=""
fi
if [ -z "$deb" ]; then
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 || {
    cat "$scratch/cpack.log" >&2
    exit 1
  }
  deb="$(ls "$scratch"/package/brisvue_*.deb)"
fi
echo "package: $deb ($(stat -c %s "$deb") bytes)"

step "debootstrap: a fresh Debian 12 (bookworm, minbase) in $root"
debootstrap --variant=minbase bookworm "$root" ${MIRROR:-} >"$scratch/debootstrap.log" 2>&1 || {
  tail -n 20 "$scratch/debootstrap.log" >&2
  # No archive to be had is this machine's lack, not the package's fault.
  if grep -q "Failed getting release file" "$scratch/debootstrap.log"; then
    echo "the Debian archive can't be reached: nothing tried" >&2
    exit 77
  fi
  exit 1
}
mount -t proc proc "$root/proc"
cp /etc/resolv.conf "$root/etc/resolv.conf"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@"; }

# Without the recommended packages: what the package names as its
# dependencies must be enough for a window.
step "apt-get install --no-install-recommends ./$(basename "$deb") xdg-utils desktop-file-utils libglib2.0-bin"
cp "$deb" "$root/tmp/"
# With what xdg-open and xdg-mime need, so that the package's menu entry is
# in the desktop database as a desktop would have it, and GIO's opener, which
# xdg-open hands a link to on GNOME (Debian's default desktop) as browsers do.
in_root apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")" xdg-utils desktop-file-utils \
  libglib2.0-bin \
  >"$scratch/install.log" 2>&1 || {
  tail -n 30 "$scratch/install.log" >&2
  exit 1
}
grep -E "^(Setting up brisvue|Unpacking brisvue)" "$scratch/install.log"
echo "installed with it: $(grep -c '^Setting up ' "$scratch/install.log") packages"

step "brisvue --version, decoyd --version, brisvue --help (no display)"
in_root brisvue --version
in_root decoyd --version
in_root brisvue --help | sed 's/^/  | /'
in_root dpkg -L brisvue | grep -E 'bin/|man6/|applications/|metainfo/|^/etc/xdg/brisvue/' | sed 's/^/  /'

step "brisvue lists a local decoyd, with ~/.config/brisvue/brisvue.cfg of a user"
in_root apt-get install -y -q --no-install-recommends xvfb xauth x11-apps >"$scratch/x11.log" 2>&1 || {
  tail -n 30 "$scratch/x11.log" >&2
  exit 1
}
in_root useradd --create-home player
mkdir -p "$root/home/player/.config/brisvue"
# A port the system's configuration does not name: a query that reaches
# decoyd there was sent from the user's configuration, which is read in
# place of the system's and names no master or list, so the trial asks
# nothing on the internet.
port=27931
printf '; a local decoyd\nAddress 127.0.0.1\nPort %s\nIntervalBroadcast 5\n' "$port" >"$root/home/player/.config/brisvue/brisvue.cfg"
in_root chown -R player:player /home/player/.config
cat >"$root/tmp/list.sh" <<'EOF'
#!/bin/sh
# Inside the chroot, in a network namespace with loopback alone.
cd /tmp
export XDG_RUNTIME_DIR=/tmp/runtime-player
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
decoyd "$1" </dev/null >/tmp/decoyd.log 2>&1 &
decoyd=$!
sleep 1
# brisvue must still be running when its window is taken: no crash, and
# no start-up failure (which would end it).
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" sh -c '
  brisvue & client=$!
  sleep 6
  xwd -root -silent >/tmp/window.xwd
  kill $client && echo "brisvue was running" >/tmp/running' >/tmp/brisvue.log 2>&1
kill $decoyd
wait $decoyd 2>/dev/null
exit 0
EOF
chmod +x "$root/tmp/list.sh"
unshare -n sh -c '
  ip link set lo up
  echo "links in the namespace: $(ip -o link | awk -F": " "{print \$2}" | tr "\n" " ")"
  if [ "$(ip -o link | wc -l)" != 1 ]; then echo "more than loopback: stopping" >&2; exit 1; fi
  chroot --userspec=player:player "$1" env -i PATH=/usr/bin:/bin HOME=/home/player LANG=C.UTF-8 /tmp/list.sh "$2"
' sh "$root" "$port"
echo "decoyd's log:"
sed 's/^/  | /' "$root/tmp/decoyd.log"
asked=0
LC_ALL=C grep -q "^127\.0\.0\.1 ([0-9]*): '.*status" "$root/tmp/decoyd.log" && [ -f "$root/tmp/running" ] && asked=1
shot="$(dirname "$scratch")/brisvue-chroot-$(basename "$scratch" | sed 's/.*\.//').png"
if [ -d "$build" ]; then shot="$(cd "$build" && pwd)/chroot-screenshot.png"; fi
if [ -s "$root/tmp/window.xwd" ]; then
  convert "xwd:$root/tmp/window.xwd" -trim +repage "$shot"
  echo "screenshot of brisvue's window: $shot"
fi
if [ "$asked" != 1 ]; then
  echo "brisvue did not run to its window, or its status query never reached decoyd; its output:" >&2
  cat "$root/tmp/brisvue.log" >&2
  exit 1
fi
# The window is read as a person would: decoyd's row, with its address and
# port, and its players beside it.
# Small type reads better to the OCR at twice its size.
convert "$shot" -resize 200% "$scratch/ocr.png"
tesseract "$scratch/ocr.png" - 2>/dev/null >"$scratch/window.txt" || true
sed 's/^/  | /' "$scratch/window.txt"
for text in "OSP Tourn" "127.0.0.1:$port" "Tervo"; do
  grep -qF "$text" "$scratch/window.txt" || {
    echo "brisvue's window does not show '$text' (read from $shot above); its output:" >&2
    cat "$root/tmp/brisvue.log" >&2
    exit 1
  }
done
echo "brisvue lists decoyd"

step "quake2:// links: the menu entry handles them, xdg-open opens brisvue with one"
in_root desktop-file-validate /usr/share/applications/brisvue.desktop
handler="$(in_root xdg-mime query default x-scheme-handler/quake2)"
[ "$handler" = brisvue.desktop ] || { echo "xdg-mime names '$handler' for quake2:// links, not brisvue.desktop" >&2; exit 1; }
echo "xdg-mime query default x-scheme-handler/quake2: $handler"
# A port no configuration names: a query there was asked by the link.
linkport=27932
cat >"$root/tmp/link.sh" <<'EOF'
#!/bin/sh
# Inside the chroot, in a network namespace with loopback alone.
cd /tmp
export XDG_RUNTIME_DIR=/tmp/runtime-player
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
decoyd "$1" </dev/null >/tmp/decoyd-link.log 2>&1 &
decoyd=$!
sleep 1
# On GNOME: Debian 12's xdg-open takes a scheme with a digit in it for a
# file's name in its generic mode, and hands links to gio on a desktop.
export XDG_CURRENT_DESKTOP=GNOME
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" sh -c "
  xdg-open quake2://127.0.0.1:$1/ &
  sleep 6
  # The running brisvue's hand-over socket, named after the display.
  if [ -S \$XDG_RUNTIME_DIR/brisvue-\$DISPLAY ]; then echo 'brisvue was running' >/tmp/link-running; fi
  kill \$(cat /proc/[0-9]*/stat 2>/dev/null | awk '\$2 == \"(brisvue)\" {print \$1}') 2>/dev/null" >/tmp/brisvue-link.log 2>&1
kill $decoyd
wait $decoyd 2>/dev/null
exit 0
EOF
chmod +x "$root/tmp/link.sh"
unshare -n sh -c '
  ip link set lo up
  chroot --userspec=player:player "$1" env -i PATH=/usr/bin:/bin HOME=/home/player LANG=C.UTF-8 /tmp/link.sh "$2"
' sh "$root" "$linkport"
sed 's/^/  | /' "$root/tmp/decoyd-link.log"
if ! LC_ALL=C grep -q "^127\.0\.0\.1 ([0-9]*): '.*status" "$root/tmp/decoyd-link.log" || [ ! -f "$root/tmp/link-running" ]; then
  echo "xdg-open did not start brisvue with the link, or the link's server was never asked; its output:" >&2
  cat "$root/tmp/brisvue-link.log" >&2
  exit 1
fi
echo "xdg-open quake2://127.0.0.1:$linkport/ started brisvue, which asked the link's server"

step "apt-get remove, then purge"
in_root apt-get remove -y -q brisvue >"$scratch/remove.log" 2>&1
[ ! -e "$root/usr/bin/brisvue" ] || { echo "brisvue is still there after remove" >&2; exit 1; }
[ -f "$root/etc/xdg/brisvue/brisvue.cfg" ] || { echo "remove took the conffile" >&2; exit 1; }
echo "removed; the conffile stays until purge"
in_root apt-get purge -y -q brisvue >"$scratch/purge.log" 2>&1
left="$(cd "$root" && find usr etc -path '*brisvue*' -o -path '*decoyd*')"
if [ -n "$left" ] || in_root dpkg -s brisvue >/dev/null 2>&1; then
  echo "left behind after purge:" >&2
  echo "$left" >&2
  exit 1
fi
echo "purged: no file of the package is left"
step "all done"
