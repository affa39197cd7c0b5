#!/usr/bin/env bash
# Builds the module, the kernel and the tool afresh, installs them into a scratch prefix and
# moves the build folder away; then the installed tool, its manual page, the CMake package and
# the pkg-config file must work from the prefix alone, and no installed file may name the build
# or source folder. The Debian package made from the same build must unpack and run too.
# usage: install_test.sh SOURCE-DIR SCRATCH-DIR CMAKE CPACK C-COMPILER C++-COMPILER
set -euo pipefail
source="$1" scratch="$2" cmake="$3" cpack="$4" cc="$5" cxx="$6"
fail() { echo "install test: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch"
scratch="$(cd "$scratch" && pwd)"
build="$scratch/build" prefix="$scratch/prefix"
"$cmake" -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DILBM_BUILD_TESTS=OFF \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
"$cmake" --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-2}" >/dev/null
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
(cd "$build" && "$cpack" -G DEB >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; fail "cpack failed"; }
mv "$build"/*.deb "$scratch/ilbm.deb"
deb="$scratch/ilbm.deb"
mv "$build" "$scratch/moved-away"

for expected in bin/ilbm lib/libilbmflt.so lib/libilbmkernel.so share/man/man1/ilbm.1 \
    include/ilbm/abi/host_records.h include/ilbm/abi/kernel_imports.h \
    include/ilbm/kernel/kernel_api.h share/doc/ilbm/LICENSE share/doc/ilbm/CHANGELOG.md \
    lib/cmake/ilbm/ilbmConfig.cmake lib/pkgconfig/ilbm.pc; do
  [ -e "$prefix/$expected" ] || fail "$expected was not installed"
done
if grep -rlF -e "$build" -e "$source" "$prefix"; then
  fail "the installed files above name the build or source folder"
fi

version="$("$prefix/bin/ilbm" --version)"
[[ "$version" =~ ^ilbm\ [0-9]+\.[0-9]+ ]] || fail "--version printed '$version'"
"$prefix/bin/ilbm" convert "$source/host/samples/pages.iff" "$scratch/page2.ppm" --page 2
[ "$(head -c 2 "$scratch/page2.ppm")" = P6 ] || fail "the conversion wrote no PPM"

warnings="$(groff -ww -man -z "$prefix/share/man/man1/ilbm.1" 2>&1)"
[ -z "$warnings" ] || fail "groff warns about the manual page: $warnings"
MANWIDTH=80 man -l "$prefix/share/man/man1/ilbm.1" 2>"$scratch/man.err" | grep -q 'ilbm convert' \
  || fail "man -l does not show the page: $(cat "$scratch/man.err")"
[ ! -s "$scratch/man.err" ] || fail "man -l warns: $(cat "$scratch/man.err")"

# A program built against the installed CMake package, and one against the pkg-config file.
"$cmake" -S "$source/host/tests/installed_host" -B "$scratch/consumer" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
"$cmake" --build "$scratch/consumer" >/dev/null
described="$("$scratch/consumer/installed_host" "$source/host/samples/pages.iff")"
[ "$described" = "64 x 48, 3 pages" ] || fail "the CMake package's program printed '$described'"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
module="$(pkg-config --variable=module ilbm)"
# shellcheck disable=SC2046
"$cxx" -std=c++17 -o "$scratch/pkg-config-host" "$source/host/tests/installed_host/installed_host.cpp" \
  -DINSTALLED_MODULE="\"$module\"" $(pkg-config --cflags --libs ilbm) -ldl \
  -Wl,-rpath,"$(pkg-config --variable=libdir ilbm)"
described="$("$scratch/pkg-config-host" "$source/host/samples/pages.iff")"
[ "$described" = "64 x 48, 3 pages" ] || fail "the pkg-config program printed '$described'"

# The Debian package: its control data, and its files unpacked and run.
[ "$(dpkg-deb -f "$deb" Package)" = ilbm ] || fail "the package is not named ilbm"
dpkg-deb -f "$deb" Depends | grep -q libpng || fail "the package does not depend on libpng"
dpkg-deb -x "$deb" "$scratch/unpacked"
"$scratch/unpacked/usr/bin/ilbm" info "$source/host/samples/pages.iff" | grep -q '3 pages' \
  || fail "the packaged tool does not run"
[ -e "$scratch/unpacked/usr/share/man/man1/ilbm.1" ] || fail "the package has no manual page"

rm -rf "$scratch"
echo "install test: passed"
