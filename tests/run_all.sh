#!/usr/bin/env bash
# Checks the sources' layout, then builds every configuration and runs its test suite, with
# warnings as errors:
#   format    the module's and the tool's sources as the formatter lays them out (.clang-format),
#             and their includes as the layers allow (tests/check_layers.sh)
#   native    x86-64, with AddressSanitizer and UndefinedBehaviorSanitizer, and the module's
#             debug assertions kept in the optimised build
#   release   x86-64 as users and packagers build it (Release), the tests included
#   i686      32-bit Linux, the host's ABI (record offsets asserted at compile time)
#   windows   the 32-bit Windows DLLs (MinGW-w64), tested under wine
# and then has the Linux builds read what the Windows build saved: every build saves the same
# images into one exchange folder and checks them against what the others saved there.
# Then the hardening runs:
#   tsan      the threads test and the fault sweep under ThreadSanitizer
#   memcheck  every i686 test program under valgrind
#   fuzz      every libFuzzer target for a fixed number of runs, then the replay runners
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
  cmake -S "$here" -B "$build/$name" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DILBM_WERROR=ON "$@" >/dev/null
  cmake --build "$build/$name" -j "$jobs"
}

run_tests() {
  local name="$1"; shift
  current="$name: tests"
  section "$current"
  rm -rf "$build/$name/test-tmp"
  ctest --test-dir "$build/$name" -j "$jobs" --output-on-failure --timeout 600 "$@"
}

current="format and layering"
section "$current"
mapfile -t formatted < <(cd "$here" && git ls-files -- 'abi/*' 'iff/*' 'codec/*' 'ilbm/*' 'container/*' \
  'filter/*' 'kernel/*' 'host/*' 'colour/*' 'lib/*' | grep -E '\.(cpp|h)$')
(cd "$here" && clang-format --dry-run --Werror "${formatted[@]}")
echo "formatting: ${#formatted[@]} files as .clang-format lays them out"
bash "$here/tests/check_layers.sh" "$here"

configure_and_build native -DILBM_SANITIZE=address,undefined -DILBM_ASSERTIONS=ON
run_tests native

# The build a user or packager makes: every compiler warning of an optimised build is an error
# here, so that the default build never meets one first.
# Its suite runs without the exchange folder (the native build has left its files there) and
# without the installation test, which makes a build of its own.
configure_and_build release -DCMAKE_BUILD_TYPE=Release
ILBM_EXCHANGE_DIR="" run_tests release -E '^Install\.'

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

# --- Hardening: data races, memory errors on the host's ABI, short fuzz runs ---------------
current="installing the hardening tools"
hardening_packages=(clang libclang-rt-14-dev valgrind libc6-dbg:i386)
hardening_missing=()
for p in "${hardening_packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || hardening_missing+=("$p")
done
if [ ${#hardening_missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${hardening_missing[@]}"
  else
    echo "missing Debian packages: ${hardening_missing[*]}" >&2
    exit 1
  fi
fi

# ThreadSanitizer: loads, saves and edits from many threads, and the fault sweep.
current="tsan: threads and fault sweep"
section "$current"
cmake -S "$here" -B "$build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DILBM_WERROR=ON -DILBM_SANITIZE=thread \
  -DILBM_BUILD_HOST=OFF >/dev/null
cmake --build "$build/tsan" -j "$jobs" --target threads_test fault_sweep_test
mkdir -p "$build/tsan/test-tmp"
for t in threads_test fault_sweep_test; do
  ILBM_TEST_TMP="$build/tsan/test-tmp" TSAN_OPTIONS=halt_on_error=1 "$build/tsan/tests/$t" --gtest_brief=1
done

# valgrind's memcheck over every test program of the i686 build, each in a scratch folder of
# its own.
current="i686: valgrind memcheck"
section "$current"
memcheck() {
  local t="$1" name
  name="$(basename "$t")"
  mkdir -p "$build/i686/memcheck/$name"
  if ! ILBM_TEST_TMP="$build/i686/memcheck/$name" valgrind -q --error-exitcode=99 \
      --leak-check=full --errors-for-leak-kinds=definite "$t" --gtest_brief=1 \
      >"$build/i686/memcheck/$name.log" 2>&1; then
    cat "$build/i686/memcheck/$name.log"
    echo "memcheck failed: $name" >&2
    return 1
  fi
}
export -f memcheck
export build
ls "$build"/i686/tests/*_test | xargs -P "$jobs" -I{} bash -c 'memcheck {}'

# libFuzzer: every target for a fixed number of runs from its seeds and regressions, then the
# plain replay runners over the same inputs.
current="fuzz: short runs"
section "$current"
CC=clang CXX=clang++ cmake -S "$here" -B "$build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DILBM_WERROR=ON \
  -DILBM_SANITIZE=address,undefined -DILBM_ASSERTIONS=ON -DILBM_BUILD_FUZZ=ON -DILBM_BUILD_TESTS=OFF \
  -DILBM_BUILD_HOST=OFF >/dev/null
cmake --build "$build/fuzz" -j "$jobs"
# Runs per target (about 20 seconds each on one core), and the dictionary: the module's four
# targets, then the tool's PNG, netpbm and GIF readers.
for run in fuzz_info:100000:ilbm fuzz_load:30000:ilbm fuzz_save:30000:ilbm \
    fuzz_page_edit:8000:ilbm fuzz_png_source:120000:png fuzz_pnm_source:450000:pnm \
    fuzz_gif_source:8000:gif; do
  t="${run%%:*}" runs="${run#*:}"
  dict="${runs#*:}" runs="${runs%%:*}"
  inputs=("$here/fuzz/corpus/$t")
  [ -d "$here/fuzz/regressions/$t" ] && inputs+=("$here/fuzz/regressions/$t")
  work="$build/fuzz/runs/$t"
  rm -rf "$work" && mkdir -p "$work"
  "$build/fuzz/fuzz/$t" -seed=1 -runs="${ILBM_FUZZ_RUNS:-$runs}" -dict="$here/fuzz/$dict.dict" \
    -artifact_prefix="$work/" -print_final_stats=1 "$work" "${inputs[@]}" 2>"$work.log" ||
    { tail -n 40 "$work.log"; echo "fuzz target $t found a fault" >&2; exit 1; }
  grep -E "stat::number_of_executed_units" "$work.log" | sed "s/^/$t: /"
  "$build/fuzz/fuzz/${t}_replay" "${inputs[@]}"
done

current="done"
section "all configurations passed in $(( SECONDS - started )) s"
