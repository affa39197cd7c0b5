#!/usr/bin/env bash
# Builds every configuration and runs its test suite:
#   native    x86-64, with AddressSanitizer and UndefinedBehaviorSanitizer
#   i686      32-bit Linux, the host's ABI (record offsets asserted at compile time)
#   windows   the 32-bit Windows DLLs (MinGW-w64), tested under wine
# and then has the Linux builds read what the Windows build saved: every build saves the same
# images into one exchange folder and checks them against what the others saved there.
# Run as root on a fresh Debian machine it installs what it needs first.
# ILBM_BUILD_DIR sets where the builds go (default: build/ in the repository).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ILBM_BUILD_DIR:-$here/build}"
jobs="$(nproc)"

section() { printf '\n========== %s ==========\n' "$*"; }
started=$SECONDS
current="setup"
finish() {
  local status=$?
  # The wine server of the Windows build's prefix, if one is still running.
  [ -z "${WINEPREFIX:-}" ] || wineserver -k >/dev/null 2>&1 || true
  [ $status -eq 0 ] || printf '\n*** run_all.sh FAILED (exit %d) during: %s\n' "$status" "$current"
  exit $status
}
trap finish EXIT

current="installing packages"
section "$current"
"$here/cmake/install-deps.sh"

export ILBM_EXCHANGE_DIR="$build/exchange"
rm -rf "$ILBM_EXCHANGE_DIR"
mkdir -p "$ILBM_EXCHANGE_DIR"

configure_and_build() {
  local name="$1"; shift
  current="$name: configure and build"
  section "$current"
  cmake -S "$here" -B "$build/$name" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$build/$name" -j "$jobs"
}

run_tests() {
  local name="$1"; shift
  current="$name: tests"
  section "$current"
  rm -rf "$build/$name/test-tmp"
  ctest --test-dir "$build/$name" -j "$jobs" --output-on-failure --timeout 600 "$@"
}

configure_and_build native -DILBM_SANITIZE=address,undefined
run_tests native

configure_and_build i686 -DCMAKE_TOOLCHAIN_FILE="$here/cmake/i686-linux.cmake" -DILBM_BUILD_HOST=OFF
run_tests i686

# Windows: the test programs run under wine in a prefix of the build's own (cmake/wine-run.sh),
# whose wine server is stopped when this script ends.
export WINEPREFIX="$build/windows/wineprefix"

configure_and_build windows -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" -DILBM_BUILD_HOST=OFF
# Wine itself now and then dies of a segmentation fault as a test program exits, after the test
# has reported; such a test is run again (up to three times in all), a failing one fails each time.
run_tests windows --repeat until-pass:3

for name in native i686; do
  current="$name: files saved by the windows build"
  section "$current"
  ctest --test-dir "$build/$name" -R '^CrossBuildFiles\.' --output-on-failure --no-tests=error
done

current="done"
section "all configurations passed in $(( SECONDS - started )) s"
