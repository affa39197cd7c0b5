#!/usr/bin/env bash
# Time of `ilbm info` and `ilbm pages` on multi-page files of 1000, 10000 and 100000 small
# pages (16 x 2, 1 bit): the listing walks the file once, so the time should grow with the
# page count, not with its square. Not a test: it prints a table, medians of ROUNDS runs.
#
#   bench/page_listing.sh [PATH-TO-ilbm] [ROUNDS]
#
# Without a path it builds the tool (Release) in build/page-listing. Needs netpbm (pbmmake).
# Inputs go to a temporary folder (ILBM_BENCH_INPUTS to keep them), never into the repository.
# ILBM_BENCH_PAGES overrides the page counts ("1000 10000").
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ilbm="${1:-}"
rounds="${2:-5}"
if [ -z "$ilbm" ]; then
  build="${ILBM_BUILD_DIR:-$here/build}/page-listing"
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DILBM_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target ilbm >/dev/null
  ilbm="$build/ilbm"
fi
command -v pbmmake >/dev/null || { echo "needs pbmmake (Debian package netpbm)" >&2; exit 1; }
work="${ILBM_BENCH_INPUTS:-$(mktemp -d)}"
mkdir -p "$work"
[ -n "${ILBM_BENCH_INPUTS:-}" ] || trap 'rm -rf "$work"' EXIT

# One page, written by the tool; its bytes are the FORM that every page of the files repeats.
pbmmake -gray 16 2 > "$work/page.pbm"
rm -f "$work/page.iff"
"$ilbm" convert "$work/page.pbm" "$work/page.iff"

be32() {
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(( $1 >> 24 & 255 )) $(( $1 >> 16 & 255 )) \
    $(( $1 >> 8 & 255 )) $(( $1 & 255 )))"
}

# A CAT of `count` copies of the page, built by repeated tenfold concatenation.
make_cat() {
  local count="$1" out="$2" pages="$work/pages.bin" left step
  : > "$pages"
  cp "$work/page.iff" "$work/unit.bin"
  left="$count"
  while [ "$left" -gt 0 ]; do
    for (( step = left % 10; step > 0; step-- )); do cat "$work/unit.bin" >> "$pages"; done
    left=$(( left / 10 ))
    [ "$left" -gt 0 ] || break
    for _ in 1 2 3 4 5 6 7 8 9 10; do cat "$work/unit.bin"; done > "$work/unit10.bin"
    mv "$work/unit10.bin" "$work/unit.bin"
  done
  { printf 'CAT '; be32 $(( 4 + $(stat -c %s "$pages") )); printf 'ILBM'; cat "$pages"; } > "$out"
}

# Median wall time in seconds of `rounds` runs of a command, output discarded.
median() {
  local times=() start end
  for (( r = 0; r < rounds; r++ )); do
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n "$(( (rounds + 1) / 2 ))p"
}

printf '%8s %10s %10s %10s\n' pages 'file KiB' 'info s' 'pages s'
for count in ${ILBM_BENCH_PAGES:-1000 10000 100000}; do
  file="$work/cat-$count.iff"
  [ -s "$file" ] || make_cat "$count" "$file"
  "$ilbm" info "$file" > "$work/listing.txt"
  grep -q "^$file: multi-page ILBM file, $count pages\$" "$work/listing.txt" ||
    { echo "the tool does not count $count pages in $file" >&2; exit 1; }
  printf '%8d %10d %10.3f %10.3f\n' "$count" $(( $(stat -c %s "$file") / 1024 )) \
    "$(median "$ilbm" info "$file")" "$(median "$ilbm" pages "$file")"
done
