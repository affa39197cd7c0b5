#!/usr/bin/env bash
# The colour engine's quality and time on Debian's python3-skimage photographs, scaled to fit
# 320x256 by netpbm's pamscale, against netpbm's ppmtoilbm (HAM6, HAM8; decoded again by
# ilbmtoppm), pngquant and pnmquant. Scores are skimage's: PSNR, mean CIEDE2000 and mean CIELAB
# 1976 difference against the scaled photograph.
#
#   bench/colour_quality.sh BUILD_DIR [OUT_DIR]
#
# BUILD_DIR holds colour/ilbm-colour-driver (build it optimised: -DCMAKE_BUILD_TYPE=Release).
# Needs (Debian) python3-skimage, netpbm, pngquant. Prints a Markdown table on standard output:
# one row per method and effort, each picture's PSNR / CIEDE2000, and the seconds the engine
# took to convert (the mean over the pictures; peers are not timed, "0.00").
set -euo pipefail
build=${1:?usage: colour_quality.sh BUILD_DIR [OUT_DIR]}
out=${2:-$(mktemp -d)}
driver=$build/colour/ilbm-colour-driver
data=/usr/lib/python3/dist-packages/skimage/data
python=/usr/bin/python3  # Debian's, which sees python3-skimage
pictures="astronaut chelsea coffee motorcycle_left"
efforts=${EFFORTS:-"fast default best"}
mkdir -p "$out"

for p in $pictures; do
  pngtopnm "$data/$p.png" | ppmtoppm | pamscale -xyfit 320 256 | pamtopnm >"$out/$p.ppm"
done

score() {  # source result -> "psnr ciede2000 cie76"
  "$python" - "$1" "$2" <<'PY'
import sys
from skimage import io, metrics, color
a = io.imread(sys.argv[1])[..., :3]
b = io.imread(sys.argv[2])[..., :3]
la, lb = color.rgb2lab(a), color.rgb2lab(b)
print("%.2f %.2f %.2f" % (metrics.peak_signal_noise_ratio(a, b, data_range=255),
                          color.deltaE_ciede2000(la, lb).mean(), color.deltaE_cie76(la, lb).mean()))
PY
}

header="| method | effort |"
rule="| --- | --- |"
for p in $pictures; do header="$header $p dB / ΔE00 |"; rule="$rule --- |"; done
echo "$header mean s |"
echo "$rule --- |"

row() {  # name effort command-template...
  local name=$1 effort=$2
  shift 2
  local line="| $name | $effort |" seconds=0
  for p in $pictures; do
    local result=$out/$p.$name.$effort.ppm
    local said took
    said=$("$@" "$out/$p.ppm" "$result" 2>/dev/null)
    # The engine's own time, as the driver prints it (the conversion alone, no file I/O).
    took=$(sed -n 's/.* seconds \([0-9.]*\)$/\1/p' <<<"$said")
    seconds=$(echo "$seconds + ${took:-0}" | bc -l)
    read -r psnr de00 de76 < <(score "$out/$p.ppm" "$result")
    line="$line $psnr / $de00 |"
  done
  echo "$line $(printf '%.2f' "$(echo "$seconds / 4" | bc -l)") |"
}

ours() {  # mode effort [driver options] -- in out
  local mode=$1 effort=$2
  shift 2
  local args=("$@")
  local in=${args[-2]} result=${args[-1]}
  unset 'args[-1]' 'args[-1]'
  "$driver" "$mode" --effort "$effort" "${args[@]}" "$in" "$result"
}
ppmtoilbm_ham() { ppmtoilbm "-$1" "$2" | ilbmtoppm >"$3"; }
pngquant_32() {
  pnmtopng "$1" >"$2.png"
  pngquant --nofs --posterize 4 --force --output "$2.q.png" 32 "$2.png"
  pngtopnm "$2.q.png" >"$2"
}
pnmquant_32() { pnmquant 32 "$1" >"$2"; }

for e in $efforts; do
  row ham6 "$e" ours ham6 "$e"
  row ham8 "$e" ours ham8 "$e"
  row sham "$e" ours sham "$e"
  row ehb "$e" ours ehb "$e"
  row indexed-32 "$e" ours indexed "$e" --colours 32
  row indexed-16 "$e" ours indexed "$e" --colours 16
  row indexed-256 "$e" ours indexed "$e" --colours 256
  row indexed-32-24bit "$e" ours indexed "$e" --colours 32 --bits 24
  row indexed-32-fs "$e" ours indexed "$e" --colours 32 --dither fs
done
row ppmtoilbm-ham6 - ppmtoilbm_ham ham6
row ppmtoilbm-ham8 - ppmtoilbm_ham ham8
row pngquant-32-posterize4 - pngquant_32
row pnmquant-32 - pnmquant_32
