#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The README's pictures of a redial and of the RCon console: the tests that
# bring the window there save it as it is drawn (headless, with the tests'
# own servers and decoyd), into docs/ by default. Needs a build.
#
#   scripts/pictures.sh [folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
folder="${1:-docs}"
case "$folder" in /*) ;; *) folder="$PWD/$folder" ;; esac
mkdir -p "$folder"
export BRISVUE_PICTURES="$folder" QT_QPA_PLATFORM=offscreen
"$build/tests/ui/redial_test" --gtest_filter='RedialTest.WaitsAndStartsTheGameWhenAPlaceFrees' >/dev/null
"$build/tests/ui/rcon_test" --gtest_filter='RconTest.RightPasswordStatusAndEcho' >/dev/null
echo "Pictures: $folder/redial.png $folder/rcon.png"
