#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package from a build folder into a folder of its own and
# checks it as a distribution would: the files it holds, its control data
# (name, version, computed dependencies, the conffile), the menu entry, the
# AppStream data, the manual pages (rendered without a warning), the icons
# and the system's configuration. Nothing is installed.
#
#   tests/packaging/check-package.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  exit 1
}
deb="$work/out/brisvue_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "no package $deb" >&2; ls "$work/out" >&2; exit 1; }
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# Every file the package must hold, and nothing under a build or a home path.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
for f in /usr/bin/brisvue /usr/bin/decoyd \
  /usr/share/applications/brisvue.desktop \
  /usr/share/metainfo/io.github.brisvue.brisvue.metainfo.xml \
  /usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/brisvue.png \
  /usr/share/icons/hicolor/scalable/apps/brisvue.svg \
  /usr/share/man/man6/brisvue.6.gz /usr/share/man/man6/decoyd.6.gz \
  /usr/share/doc/brisvue/{README.md,LICENSE,changelog.gz,copyright,brisvue.cfg.example} \
  /etc/xdg/brisvue/brisvue.cfg; do
  grep -qxF "$f" "$work/files" || fail "the package lacks $f"
done
if grep -vE '^/(usr/(bin|share)|etc/xdg)(/|$)|^/(etc|usr)?/?$' "$work/files"; then
  fail "files outside /usr/bin, /usr/share and /etc/xdg (above)"
fi

# Control data.
dpkg-deb -I "$deb" >"$work/info"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = brisvue ] || fail "package name is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "version is '$(field Version)', the project's is $version"
[ "$(field Section)" = games ] || fail "section is '$(field Section)'"
for dep in libc6 libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6; do
  field Depends | grep -q "\b$dep\b" || fail "the computed dependencies lack $dep: $(field Depends)"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles >"$work/conffiles"
[ "$(cat "$work/conffiles")" = /etc/xdg/brisvue/brisvue.cfg ] || fail "conffiles: $(cat "$work/conffiles")"

dpkg-deb -x "$deb" "$work/root"
root="$work/root"

# The programs are stripped and answer without a display.
file -b "$root/usr/bin/brisvue" | grep -q "stripped" || fail "brisvue: $(file -b "$root/usr/bin/brisvue")"
file -b "$root/usr/bin/brisvue" | grep -q "not stripped" && fail "brisvue is not stripped"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/brisvue" --version)" = "brisvue $version" ] ||
  fail "brisvue --version"
[ "$("$root/usr/bin/decoyd" --version)" = "decoyd $version" ] || fail "decoyd --version"

# Menu entry and AppStream data, with the distribution's own validators.
desktop-file-validate "$root/usr/share/applications/brisvue.desktop" >"$work/desktop.log" 2>&1 ||
  fail "desktop-file-validate: $(cat "$work/desktop.log")"
grep -E ': (error|warning):' "$work/desktop.log" && fail "desktop-file-validate warns (above)"
appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.brisvue.brisvue.metainfo.xml" >"$work/as.log" 2>&1 ||
  fail "appstreamcli validate: $(cat "$work/as.log")"
grep -E '^[EW]: ' "$work/as.log" && fail "appstreamcli reports errors or warnings (above)"

# Manual pages: rendered by man without a single warning, with the sections
# a reader looks for.
for page in brisvue decoyd; do
  gz="$root/usr/share/man/man6/$page.6.gz"
  MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$gz" >"$work/$page.txt" 2>"$work/$page.err" || fail "man -l $page: exit $?"
  [ -s "$work/$page.err" ] && fail "man -l $page warns: $(cat "$work/$page.err")"
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
    grep -q "^$section" "$work/$page.txt" || fail "$page(6) has no $section section"
  done
done
for text in CONFIGURATION XDG_CONFIG_HOME XDG_CONFIG_DIRS Retries "Bad port"; do
  grep -q "$text" "$work/brisvue.txt" || fail "brisvue(6) does not mention $text"
done
for text in ARGUMENTS REPLIES "--version" "info 34"; do
  grep -q -- "$text" "$work/decoyd.txt" || fail "decoyd(6) does not mention $text"
done

# Icons: each PNG has the size of its folder.
for size in 16 32 48 64 128 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/brisvue.png"
  file -b "$png" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" || fail "$png: $(file -b "$png")"
done
file -b "$root/usr/share/icons/hicolor/scalable/apps/brisvue.svg" | grep -q "SVG" || fail "the scalable icon is no SVG"

# The system's configuration: the local broadcast address on the game's
# ports, the community's master and web list, a 30-second refresh, and the
# game path only as a comment.
cfg="$root/etc/xdg/brisvue/brisvue.cfg"
[ "$(grep -c '^Address 255\.255\.255\.255$' "$cfg")" = 1 ] || fail "brisvue.cfg: broadcast address"
[ "$(grep '^Port ' "$cfg" | tr '\n' ' ')" = "$(for p in $(seq 27910 27919); do printf 'Port %s ' "$p"; done)" ] ||
  fail "brisvue.cfg: ports 27910 to 27919"
[ "$(grep '^Master ' "$cfg")" = "Master master.q2servers.com" ] || fail "brisvue.cfg: the community's master"
[ "$(grep '^ServerList ' "$cfg")" = "ServerList http://q2servers.com/?raw=2" ] || fail "brisvue.cfg: the web list"
grep -qx 'IntervalBroadcast 30' "$cfg" || fail "brisvue.cfg: 30-second refresh"
grep -qx ';Quake2Fullpath .*' "$cfg" || fail "brisvue.cfg: commented game path"
grep -q '^Quake2Fullpath' "$cfg" && fail "brisvue.cfg: game path not commented"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package checks passed"
