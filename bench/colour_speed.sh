#!/usr/bin/env bash
# The colour engine's HAM6 and HAM8 speed beside netpbm's ppmtoilbm, in one run on one
# 320x256 photograph: skimage's chelsea scaled by pamscale to fill 320x256 and cut to it.
#
#   bench/colour_speed.sh BUILD_DIR [ROUNDS]
#
# Every command runs ROUNDS times (default 21), interleaved round by round; the figures are
# medians: the wall time of the whole process (started from the shell, reading the PPM and
# writing the result) for every command, and for the engine also its own conversion time as the
# driver prints it. The tool-* rows are the shipped tool as a user runs it, `ilbm convert
# in.ppm out.iff --mode M --effort E` (BUILD_DIR/ilbm, loading the module and writing the page
# through it), when the build has the tool. PSNR is skimage's against the picture (ppmtoilbm's
# and the tool's pages decoded by ilbmtoppm).
set -euo pipefail
build=${1:?usage: colour_speed.sh BUILD_DIR [ROUNDS]}
rounds=${2:-21}
driver=$build/colour/ilbm-colour-driver
data=/usr/lib/python3/dist-packages/skimage/data
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
pngtopnm "$data/chelsea.png" 2>/dev/null | ppmtoppm | pamscale -xyfill 320 256 |
  pamcut -left 32 -width 320 -height 256 | pamtopnm >"$out/in.ppm"

names=(ppmtoilbm-ham6 ppmtoilbm-ham8 ham6-fast ham8-fast ham6-default ham8-default)
tool=$build/ilbm
if [ -x "$tool" ]; then
  names+=(tool-ham6-fast tool-ham8-fast tool-ham6-default tool-ham8-default)
fi
run() {  # name -> runs it once, printing the engine's seconds (or nothing)
  case $1 in
    ppmtoilbm-ham6) ppmtoilbm -ham6 "$out/in.ppm" >"$out/$1.iff" 2>/dev/null ;;
    ppmtoilbm-ham8) ppmtoilbm -ham8 "$out/in.ppm" >"$out/$1.iff" 2>/dev/null ;;
    tool-*)
      local mode=${1#tool-}
      "$tool" convert "$out/in.ppm" "$out/$1.iff" --mode "${mode%-*}" --effort "${mode#*-}" \
        --force
      ;;
    *) "$driver" "${1%-*}" --effort "${1#*-}" "$out/in.ppm" "$out/$1.ppm" |
         sed -n 's/.* seconds \([0-9.]*\)$/\1/p' ;;
  esac
}
for name in "${names[@]}"; do : >"$out/$name.wall"; : >"$out/$name.engine"; done
for ((r = 0; r < rounds; ++r)); do
  for name in "${names[@]}"; do
    start=$(date +%s%N)
    engine=$(run "$name")
    end=$(date +%s%N)
    echo $(((end - start) / 1000)) >>"$out/$name.wall"
    [ -n "$engine" ] && echo "$engine" >>"$out/$name.engine"
  done
done
median() { sort -g "$1" | awk '{v[NR] = $1} END {if (NR) print v[int((NR + 1) / 2)]}'; }
for name in "${names[@]}"; do
  [ -f "$out/$name.iff" ] || continue
  ilbmtoppm "$out/$name.iff" >"$out/$name.ppm" 2>/dev/null
done
base=$(median "$out/ppmtoilbm-ham6.wall")
echo "| command | process wall ms | × ppmtoilbm -ham6 | engine ms | PSNR dB |"
echo "| --- | --- | --- | --- | --- |"
for name in "${names[@]}"; do
  wall=$(median "$out/$name.wall")
  engine=$(median "$out/$name.engine")
  psnr=$(/usr/bin/python3 -c "
import sys
from skimage import io, metrics
a = io.imread(sys.argv[1])[..., :3]; b = io.imread(sys.argv[2])[..., :3]
print('%.2f' % metrics.peak_signal_noise_ratio(a, b, data_range=255))" "$out/in.ppm" "$out/$name.ppm")
  printf '| %s | %.1f | %.1f | %s | %s |\n' "$name" "$(echo "$wall / 1000" | bc -l)" \
    "$(echo "$wall / $base" | bc -l)" "${engine:+$(printf '%.1f' "$(echo "$engine * 1000" | bc -l)")}" "$psnr"
done
