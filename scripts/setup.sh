#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs on Debian 12, with sudo when not root, what is missing of one of
# two sets; installs nothing when all is present.
#
#   scripts/setup.sh        # everything the tests need (the test set)
#   scripts/setup.sh run    # only building and running brisvue and decoyd,
#                           # with a virtual display when there is no display
set -euo pipefail

# Building the two programs (qt6-base-dev carries Qt's D-Bus module too).
build=(g++ cmake make pkg-config qt6-base-dev libgl-dev libxkbcommon-dev libxcb1-dev libcurl4-openssl-dev)
# Showing brisvue and taking its picture without a display.
headless=(xvfb xauth x11-utils imagemagick fonts-dejavu-core)
# What the tests, benchmarks and package checks use beside those.
tests=(
  qt6-gtk-platformtheme
  libgtest-dev libgmock-dev libbenchmark-dev
  x11-apps openbox
  qstat
  at-spi2-core dbus        # dbus: the private session bus of the notification tests
  python3 openssl
  dpkg-dev file desktop-file-utils appstream man-db
  iproute2 nftables vde2
  debootstrap tesseract-ocr tesseract-ocr-eng
)

case "${1:-test}" in
  run)
    packages=("${build[@]}")
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then packages+=("${headless[@]}"); fi
    ;;
  test) packages=("${build[@]}" "${headless[@]}" "${tests[@]}") ;;
  *)
    echo "usage: scripts/setup.sh [run | test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
