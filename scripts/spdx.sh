#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Puts the licence's SPDX line at the head of every source, build and script
# file git tracks that has none yet: "// ..." first in C++ sources and
# headers, "# ..." first in CMake files, after the "#!" line in scripts.
# Data (seed corpora, icons, configurations, menu and AppStream files) and
# prose are left alone. Run it again after adding files; a file that has
# the line already is not changed.
#
#   scripts/spdx.sh          # prints each file it changed
set -euo pipefail
cd "$(dirname "$0")/.."

tag="SPDX-License-Identifier: GPL-2.0-or-later"
git ls-files -z -- client platform fakeserver tests scripts cmake packaging .ci CMakeLists.txt |
  while IFS= read -r -d '' file; do
    case "$file" in
    tests/fuzz/corpus/*) continue ;;
    *.cpp | *.h) style=slashes ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake) style=hash ;;
    *.sh | *.py | .ci/run) style=script ;;
    *) continue ;;
    esac
    [ -f "$file" ] || continue
    if head -n 3 "$file" | grep -q "SPDX-License-Identifier:"; then continue; fi
    case "$style" in
    slashes) sed -i "1i // $tag" "$file" ;;
    hash) sed -i "1i # $tag" "$file" ;;
    script)
      if head -n 1 "$file" | grep -q '^#!'; then
        sed -i "1a # $tag" "$file"
      else
        sed -i "1i # $tag" "$file"
      fi
      ;;
    esac
    echo "$file"
  done
