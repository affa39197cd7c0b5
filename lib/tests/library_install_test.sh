#!/usr/bin/env bash
# Builds the project afresh, installs it into a scratch prefix and moves the build folder away;
# then a C program built against the installed library with pkg-config alone
# (installed_library_check.c) must read every sample as the installed tool reads it and write
# each page back in every mode (the colour engine's giving the installed tool's file for the
# same pixels, read back as its preview), and a program built against the installed
# CMake package must link ilbm::ilbm and run. The samples are the shared real ones, or the
# repository's own where those are absent.
# usage: library_install_test.sh SOURCE-DIR SCRATCH-DIR CMAKE C-COMPILER C++-COMPILER SAMPLES
set -euo pipefail
source="$1" scratch="$2" cmake="$3" cc="$4" cxx="$5" samples="$6"
fail() { echo "library install test: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch"
scratch="$(cd "$scratch" && pwd)"
build="$scratch/build" prefix="$scratch/prefix"
"$cmake" -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DILBM_BUILD_TESTS=OFF \
  -DILBM_BUILD_GDKPIXBUF=OFF -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
"$cmake" --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-2}" >/dev/null
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
mv "$build" "$scratch/moved-away"

for expected in include/ilbm/ilbm.h lib/libilbm.so lib/pkgconfig/ilbm-lib.pc \
    lib/pkgconfig/ilbm.pc lib/cmake/ilbm/ilbmConfig.cmake lib/python3/dist-packages/ilbm/pillow.py \
    share/ilbm/imagemagick/delegates.xml; do
  [ -e "$prefix/$expected" ] || fail "$expected was not installed"
done
if grep -rlF -e "$build" -e "$source" "$prefix"; then
  fail "the installed files above name the build or source folder"
fi

if [ ! -d "$samples" ]; then
  echo "the shared real samples ($samples) are not present: the repository's own samples are read"
  samples="$source/host/samples"
fi

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
[ "$(pkg-config --modversion ilbm-lib)" = "$(sed -n 's/^Version: //p' "$prefix/lib/pkgconfig/ilbm-lib.pc")" ] ||
  fail "pkg-config does not find ilbm-lib"
# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -Werror -Wno-format-truncation -o "$scratch/check" \
  "$source/lib/tests/installed_library_check.c" $(pkg-config --cflags --libs ilbm-lib) \
  -Wl,-rpath,"$(pkg-config --variable=libdir ilbm-lib)"
mkdir -p "$scratch/work"
"$scratch/check" "$prefix/bin/ilbm" "$samples" "$scratch/work"

# The CMake package's target: include <ilbm.h>, link ilbm::ilbm.
mkdir -p "$scratch/consumer-source"
cat >"$scratch/consumer-source/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(consumer C)
find_package(ilbm REQUIRED)
add_executable(consumer consumer.c)
target_link_libraries(consumer PRIVATE ilbm::ilbm)
CMAKE
cat >"$scratch/consumer-source/consumer.c" <<'C'
#include <ilbm.h>
#include <stdio.h>
int main(int argc, char** argv) {
    ilbm_reader* reader = NULL;
    ilbm_error error;
    uint32_t pages = 0;
    ilbm_page_info info;
    if (argc != 2 || ilbm_open_file(argv[1], &reader, &error) != ILBM_OK) return 1;
    ilbm_page_count(reader, &pages);
    ilbm_describe_page(reader, 1, &info);
    printf("%d x %d, %u pages\n", info.width, info.height, pages);
    ilbm_close(reader);
    return 0;
}
C
"$cmake" -S "$scratch/consumer-source" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$cc" >/dev/null
"$cmake" --build "$scratch/consumer" >/dev/null
described="$("$scratch/consumer/consumer" "$source/host/samples/pages.iff")"
[ "$described" = "64 x 48, 3 pages" ] || fail "the CMake package's program printed '$described'"

# The Python package as cmake --install puts it finds the installed library by itself.
if /usr/bin/python3 -c "import PIL" 2>/dev/null; then
  pages="$(cd "$scratch" && env -u ILBM_LIBRARY PYTHONPATH="$prefix/lib/python3/dist-packages" \
    PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c "
import sys, ilbm.pillow
from PIL import Image
print(Image.open(sys.argv[1]).n_frames)" "$source/host/samples/pages.iff")"
  [ "$pages" = 3 ] || fail "the installed Python package read '$pages' pages"
else
  echo "Debian's Python has no Pillow (python3-pil): the installed Python package is not tried"
fi

rm -rf "$scratch"
echo "library install test: passed"
