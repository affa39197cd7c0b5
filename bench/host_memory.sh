#!/usr/bin/env bash
# Peak memory of the ilbm tool against the image height: a 4000 x 400 and a 4000 x 40000
# image, converted to ILBM and back to PNG: a 24-bit RGB image (from PNG) and a 1-bit palette
# image (from PBM). Rows stream between the image files and the module, so the peaks should lie within a
# few MiB of each other whatever the height. Not a test: it prints a table.
#
#   bench/host_memory.sh [PATH-TO-ilbm]
#
# Without a path it builds the tool (Release) in build/host-memory. Needs netpbm and GNU time.
# Inputs go to a temporary folder (ILBM_BENCH_INPUTS to keep them), never into the repository.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ilbm="${1:-}"
if [ -z "$ilbm" ]; then
  build="${ILBM_BUILD_DIR:-$here/build}/host-memory"
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DILBM_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target ilbm >/dev/null
  ilbm="$build/ilbm"
fi
for tool in /usr/bin/time ppmrainbow pbmmake pnmtopng; do
  command -v "$tool" >/dev/null || { echo "needs $tool (Debian packages time, netpbm)" >&2; exit 1; }
done
work="${ILBM_BENCH_INPUTS:-$(mktemp -d)}"
mkdir -p "$work"
[ -n "${ILBM_BENCH_INPUTS:-}" ] || trap 'rm -rf "$work"' EXIT

# Peak resident set in KiB of one command.
peak() {
  /usr/bin/time -f '%M' -o "$work/time.txt" "$@" >/dev/null
  cat "$work/time.txt"
}

printf '%-8s %-12s %14s %14s\n' image direction '4000x400 KiB' '4000x40000 KiB'
for kind in rgb palette; do
  for height in 400 40000; do
    if [ "$kind" = rgb ]; then
      input="$work/rgb-$height.png"
      [ -s "$input" ] ||
        ppmrainbow -width 4000 -height "$height" red yellow green cyan blue magenta | pnmtopng > "$input"
    else
      input="$work/palette-$height.pbm"
      [ -s "$input" ] || pbmmake -gray 4000 "$height" > "$input"
    fi
    rm -f "$work/$kind-$height.iff" "$work/$kind-$height.out.png"
    save[$height]="$(peak "$ilbm" convert "$input" "$work/$kind-$height.iff")"
    load[$height]="$(peak "$ilbm" convert "$work/$kind-$height.iff" "$work/$kind-$height.out.png")"
    rm -f "$work/$kind-$height.out.png"
  done
  printf '%-8s %-12s %14s %14s\n' "$kind" 'to ILBM' "${save[400]}" "${save[40000]}"
  printf '%-8s %-12s %14s %14s\n' "$kind" 'from ILBM' "${load[400]}" "${load[40000]}"
done
