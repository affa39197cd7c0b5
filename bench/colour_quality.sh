#!/usr/bin/env bash
# The colour engine's quality and time on Debian's python3-skimage photographs, scaled to fit
# 320x256 by netpbm's pamscale, against netpbm's ppmtoilbm (HAM6, HAM8; decoded again by
# ilbmtoppm), pngquant (posterized to 4 bits a component, no dither), pnmquant, and the
# reference brute-force HAM6 base colour search (colour/ilbm-ham-reference). Scores are
# skimage's: PSNR and mean CIEDE2000 against the scaled photograph.
#
#   bench/colour_quality.sh BUILD_DIR [OUT_DIR]
#
# BUILD_DIR holds colour/ilbm-colour-driver and colour/ilbm-ham-reference (build them optimised:
# -DCMAKE_BUILD_TYPE=Release). Needs (Debian) python3-skimage, netpbm, pngquant. Prints a
# Markdown table on standard output: one row per method and effort, each picture's PSNR /
# CIEDE2000, then two times, means over the pictures: the CPU seconds of the whole command
# (user + system of every process in it, file conversions included; for the reference all its
# threads) and, for the engine, its own conversion time as the driver measures it (no file I/O).
# EFFORTS="fast default" leaves out `best`; REFERENCE=0 leaves out the reference (about 35 CPU
# seconds a picture).
set -euo pipefail
build=${1:?usage: colour_quality.sh BUILD_DIR [OUT_DIR]}
out=${2:-$(mktemp -d)}
driver=$build/colour/ilbm-colour-driver
reference=$build/colour/ilbm-ham-reference
data=/usr/lib/python3/dist-packages/skimage/data
python=/usr/bin/python3  # Debian's, which sees python3-skimage
pictures="astronaut chelsea coffee motorcycle_left"
efforts=${EFFORTS:-"fast default best"}
mkdir -p "$out"

for p in $pictures; do
  pngtopnm "$data/$p.png" 2>/dev/null | ppmtoppm | pamscale -xyfit 320 256 | pamtopnm >"$out/$p.ppm"
done

score() {  # source result -> "psnr ciede2000"
  "$python" - "$1" "$2" <<'PY'
import sys
from skimage import io, metrics, color
a = io.imread(sys.argv[1])[..., :3]
b = io.imread(sys.argv[2])[..., :3]
print("%.2f %.2f" % (metrics.peak_signal_noise_ratio(a, b, data_range=255),
                     color.deltaE_ciede2000(color.rgb2lab(a), color.rgb2lab(b)).mean()))
PY
}

header="| method | effort |"
rule="| --- | --- |"
for p in $pictures; do header="$header $p dB / ΔE00 |"; rule="$rule --- |"; done
echo "$header mean dB / ΔE00 | CPU s | engine s |"
echo "$rule --- | --- | --- |"

row() {  # name effort command-template...
  local name=$1 effort=$2
  shift 2
  local line="| $name | $effort |" cpu=0 engine=0 engined=0 dbs=0 des=0
  for p in $pictures; do
    local result=$out/$p.$name.$effort.ppm said took times
    TIMEFORMAT='%3U %3S'
    times=$({ time "$@" "$out/$p.ppm" "$result" >"$result.said" 2>/dev/null; } 2>&1)
    said=$(cat "$result.said")
    cpu=$(echo "$cpu + ${times% *} + ${times#* }" | bc -l)
    # The engine's own time, as the driver prints it (the conversion alone, no file I/O).
    took=$(sed -n 's/.* seconds \([0-9.]*\)$/\1/p' <<<"$said")
    if [ -n "$took" ]; then engine=$(echo "$engine + $took" | bc -l); engined=1; fi
    read -r psnr de00 < <(score "$out/$p.ppm" "$result")
    dbs=$(echo "$dbs + $psnr" | bc -l)
    des=$(echo "$des + $de00" | bc -l)
    line="$line $psnr / $de00 |"
  done
  local engineText=–
  [ "$engined" = 1 ] && engineText=$(printf '%.3f' "$(echo "$engine / 4" | bc -l)")
  printf '%s %.2f / %.2f | %.3f | %s |\n' "$line" "$(echo "$dbs / 4" | bc -l)" \
    "$(echo "$des / 4" | bc -l)" "$(echo "$cpu / 4" | bc -l)" "$engineText"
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
pngquant_n() {
  pnmtopng "$2" >"$3.png"
  pngquant --nofs --posterize 4 --force --output "$3.q.png" "$1" "$3.png"
  pngtopnm "$3.q.png" >"$3"
}
pnmquant_n() { pnmquant "$1" "$2" >"$3"; }
# Every pixel in its nearest 12-bit colour (n * 17 a component): what a display of 4096 colours
# shows at best without dithering, a bound HAM6 and SHAM can pass only where a modify's kept low
# bits happen to fit.
nearest_12bit() { pamdepth 15 "$1" | pamdepth 255 >"$2"; }

for e in $efforts; do
  row ham6 "$e" ours ham6 "$e"
  row ham8 "$e" ours ham8 "$e"
  row sham "$e" ours sham "$e"
  row ehb "$e" ours ehb "$e"
  for n in 16 32 64; do
    row "indexed-$n" "$e" ours indexed "$e" --colours $n
    row "indexed-$n-24bit" "$e" ours indexed "$e" --colours $n --bits 24
  done
  row indexed-256 "$e" ours indexed "$e" --colours 256
  row indexed-32-fs "$e" ours indexed "$e" --colours 32 --dither fs
done
if [ "${REFERENCE:-1}" != 0 ]; then
  row ham6-brute-force-reference - "$reference"
fi
row every-pixel-12-bit - nearest_12bit
row ppmtoilbm-ham6 - ppmtoilbm_ham ham6
row ppmtoilbm-ham8 - ppmtoilbm_ham ham8
for n in 16 32 64; do
  row "pngquant-$n-posterize4" - pngquant_n $n
  row "pnmquant-$n" - pnmquant_n $n
done
