#!/usr/bin/env bash
# Builds every configuration and runs its test suite:
#   native    x86-64, with AddressSanitizer and UndefinedBehaviorSanitizer
#   i686      32-bit Linux, the host's ABI (record offsets asserted at compile time)
# Run as root on a fresh Debian machine it installs what it needs first.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ILBM_BUILD_DIR:-$here/build}"
jobs="$(nproc)"

"$here/cmake/install-deps.sh"

configure_and_test() {
  local name="$1"; shift
  echo "=== $name ==="
  cmake -S "$here" -B "$build/$name" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$build/$name" -j "$jobs"
  ctest --test-dir "$build/$name" -j "$jobs" --output-on-failure --timeout 600
}

configure_and_test native -DILBM_SANITIZE=address,undefined
configure_and_test i686 -DCMAKE_TOOLCHAIN_FILE="$here/cmake/i686-linux.cmake" -DILBM_BUILD_HOST=OFF
