#!/usr/bin/env bash
# Builds the module and the ilbm tool, then shows them at work on the multi-page sample in
# host/samples: what the file holds, one of its pages converted to PNG, and a 24-bit page made a
# hold-and-modify page an Amiga shows.
# Run as root on a fresh Debian machine it installs the packages it needs first; otherwise it
# names the ones that are missing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ILBM_BUILD_DIR:-$here/build}/quickstart"

"$here/cmake/install-deps.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DILBM_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target ilbm

cd "$here"
ilbm="$build/ilbm"
run() {
  echo
  echo "\$ ilbm $*"
  "$ilbm" "$@"
}
run info host/samples/pages.iff
run convert host/samples/pages.iff "$build/page2.png" --page 2 --force
echo "wrote $build/page2.png"
run convert host/samples/rainbow.iff "$build/rainbow-ham6.iff" --mode ham6 --force
run info "$build/rainbow-ham6.iff"
