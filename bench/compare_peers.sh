#!/usr/bin/env bash
# Times our decoder and encoder (bench/codec_driver.cpp, whole process) against netpbm's
# ilbmtoppm/ppmtoilbm and ffmpeg on 4000 x 3000 images, running every tool once per round,
# interleaved, and prints the median wall time, the peak resident memory (GNU time) and the
# ratios peer / ours.
#
#   bench/compare_peers.sh [--rounds N] [--source forge|camo|both] [--no-build]
#
# Environment: ILBM_BENCH_BUILD (build folder, default a fresh temporary one),
# ILBM_BENCH_INPUTS (folder for the generated images, reused when they are already there;
# default a fresh temporary one). Nothing is written into the repository.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds=11
sources=(forge)
build_it=1
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --source) if [ "$2" = both ]; then sources=(forge camo); else sources=("$2"); fi; shift 2 ;;
    --no-build) build_it=0; shift ;;
    *) echo "usage: $0 [--rounds N] [--source forge|camo|both] [--no-build]" >&2; exit 2 ;;
  esac
done

for tool in ppmforge ppmpat pnmquant pnmcat ppmtoilbm ilbmtoppm ffmpeg /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (Debian: netpbm, ffmpeg, time)" >&2; exit 1; }
done

build="${ILBM_BENCH_BUILD:-$(mktemp -d -t ilbm-bench-build.XXXXXX)}"
inputs="${ILBM_BENCH_INPUTS:-$(mktemp -d -t ilbm-bench-inputs.XXXXXX)}"
mkdir -p "$build" "$inputs"
scratch="$(mktemp -d -t ilbm-bench-run.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

if [ "$build_it" = 1 ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DILBM_BUILD_BENCH=ON \
    -DILBM_BUILD_TESTS=OFF -DILBM_BUILD_HOST=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target ilbm-codec ilbm-codec-shared >/dev/null
fi
codec="$build/bench/ilbm-codec"
codec_shared="$build/bench/ilbm-codec-shared"
[ -x "$codec" ] || { echo "no $codec (build with -DILBM_BUILD_BENCH=ON)" >&2; exit 1; }

# ---- inputs ---------------------------------------------------------------------------------
make_inputs() {
  local s="$1"
  cd "$inputs"
  if [ ! -s "$s.ppm" ]; then
    case "$s" in
      forge) ppmforge -seed 7 -width 4000 -height 3000 >"$s.ppm" 2>/dev/null ;;
      camo) ppmpat -camo -randomseed 1 4000 3000 >"$s.ppm" 2>/dev/null ;;
    esac
  fi
  [ -s "$s-256.ppm" ] || pnmquant 256 "$s.ppm" >"$s-256.ppm" 2>/dev/null
  [ -s "$s-8.ilbm" ] || ppmtoilbm -mp 8 "$s-256.ppm" >"$s-8.ilbm" 2>/dev/null
  [ -s "$s-24.ilbm" ] || ppmtoilbm -24force "$s.ppm" >"$s-24.ilbm" 2>/dev/null
  [ -s "$s-24raw.ilbm" ] || ppmtoilbm -24force -nocompress "$s.ppm" >"$s-24raw.ilbm" 2>/dev/null
  [ -s "$s-ham6.ilbm" ] || ppmtoilbm -ham6 "$s.ppm" >"$s-ham6.ilbm" 2>/dev/null
  [ -s "$s-ham8.ilbm" ] || ppmtoilbm -ham8 "$s.ppm" >"$s-ham8.ilbm" 2>/dev/null
  # Twice the height, for the memory-against-height check.
  [ -s "$s-tall.ppm" ] || pnmcat -tb "$s.ppm" "$s.ppm" >"$s-tall.ppm" 2>/dev/null
  [ -s "$s-tall-24.ilbm" ] || ppmtoilbm -24force "$s-tall.ppm" >"$s-tall-24.ilbm" 2>/dev/null
  cd - >/dev/null
}
for s in "${sources[@]}"; do make_inputs "$s"; done

# ---- correctness, once, untimed ---------------------------------------------------------------
# Our --rgb output against ilbmtoppm's pixels, and our encodings read back by ilbmtoppm.
pixels_of() { local f="$1"; tail -c "$((4000 * $2 * 3))" "$f"; }
echo "== agreement (untimed)"
for s in "${sources[@]}"; do
  for kind in 8 24 24raw ham6 ham8; do
    f="$inputs/$s-$kind.ilbm"
    ilbmtoppm "$f" 2>/dev/null | pixels_of /dev/stdin 3000 >"$scratch/peer.rgb" || true
    if "$codec" decode --rgb "$f" >"$scratch/ours.rgb" 2>"$scratch/err"; then
      if cmp -s "$scratch/peer.rgb" "$scratch/ours.rgb"; then verdict="same pixels as ilbmtoppm"
      else verdict="pixels differ from ilbmtoppm"; fi
    else
      verdict="decode failed: $(head -c 200 "$scratch/err")"
    fi
    printf '  decode %-12s %s\n' "$s-$kind" "$verdict"
  done
  for bits in 24 8; do
    src="$inputs/$s.ppm"; [ "$bits" = 8 ] && src="$inputs/$s-256.ppm"
    if "$codec" encode --bits "$bits" "$src" "$scratch/ours.ilbm" 2>"$scratch/err"; then
      ilbmtoppm "$scratch/ours.ilbm" 2>/dev/null | pixels_of /dev/stdin 3000 >"$scratch/back.rgb" || true
      pixels_of "$src" 3000 >"$scratch/src.rgb"
      if cmp -s "$scratch/back.rgb" "$scratch/src.rgb"; then verdict="ilbmtoppm reads back the same pixels"
      else verdict="ilbmtoppm reads back different pixels"; fi
    else
      verdict="encode failed: $(head -c 200 "$scratch/err")"
    fi
    printf '  encode %-12s %s\n' "$s-$bits" "$verdict"
  done
done

# ---- timing -------------------------------------------------------------------------------------
# Each case: "name|tool|command". Decoders write to /dev/null; encoders write a scratch file.
cases=()
for s in "${sources[@]}"; do
  for kind in 8 24 24raw ham6 ham8; do
    f="$inputs/$s-$kind.ilbm"
    cases+=("decode $s-$kind|ours|$codec decode $f")
    cases+=("decode $s-$kind|ours --rgb|$codec decode --rgb $f")
    cases+=("decode $s-$kind|ilbmtoppm|ilbmtoppm $f")
    cases+=("decode $s-$kind|ffmpeg|ffmpeg -v error -i $f -f rawvideo -")
  done
  cases+=("encode $s-24|ours|$codec encode --bits 24 $inputs/$s.ppm $scratch/o.ilbm")
  cases+=("encode $s-24|ppmtoilbm|ppmtoilbm -24force $inputs/$s.ppm")
  cases+=("encode $s-8|ours|$codec encode --bits 8 $inputs/$s-256.ppm $scratch/o.ilbm")
  cases+=("encode $s-8|ppmtoilbm|ppmtoilbm -mp 8 $inputs/$s-256.ppm")
  # Memory against height: the same image stacked twice (4000 x 6000), and the shared build.
  cases+=("height $s 3000|ours decode|$codec decode $inputs/$s-24.ilbm")
  cases+=("height $s 6000|ours decode|$codec decode $inputs/$s-tall-24.ilbm")
  cases+=("height $s 3000|ours encode|$codec encode --bits 24 $inputs/$s.ppm $scratch/h.ilbm")
  cases+=("height $s 6000|ours encode|$codec encode --bits 24 $inputs/$s-tall.ppm $scratch/h.ilbm")
  cases+=("height $s 3000|shared build decode|$codec_shared decode $inputs/$s-24.ilbm")
done

results="$scratch/results"
: >"$results"
run_once() {  # index stdout command...
  local index="$1" out="$2"; shift 2
  local start end
  local start end status=0
  # Encoders write fresh files: replacing one by truncation costs the file system extra work.
  rm -f "$scratch"/*.ilbm
  start="$EPOCHREALTIME"
  /usr/bin/time -f '%M' -o "$scratch/rss" "$@" >"$out" 2>/dev/null || status=1
  end="$EPOCHREALTIME"
  printf '%s %s %s %s\n' "$index" "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')" \
    "$(tail -1 "$scratch/rss")" "$status" >>"$results"
}

echo "== timing: $rounds rounds, every command once per round, interleaved"
for ((r = 0; r < rounds; r++)); do
  for i in "${!cases[@]}"; do
    IFS='|' read -r _ tool cmd <<<"${cases[$i]}"
    out=/dev/null
    [ "$tool" = ppmtoilbm ] && out="$scratch/peer.ilbm"  # ours writes its file itself
    # shellcheck disable=SC2086
    run_once "$i" "$out" $cmd
  done
done

median_of() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '\n%-20s %-20s %10s %10s %12s\n' case tool "median s" "peak MB" "peer/ours"
declare -A ours_time
for i in "${!cases[@]}"; do
  IFS='|' read -r name tool _ <<<"${cases[$i]}"
  t="$(awk -v i="$i" '$1 == i { print $2 }' "$results" | median_of)"
  m="$(awk -v i="$i" '$1 == i { print $3 }' "$results" | sort -g | tail -1)"
  ratio=""
  if awk -v i="$i" '$1 == i && $4 != 0 { bad = 1 } END { exit !bad }' "$results"; then
    printf '%-20s %-20s %10s\n' "$name" "$tool" FAILED
    continue
  fi
  if [ "$tool" = ours ]; then ours_time[$name]="$t"
  elif [ -n "${ours_time[$name]:-}" ] && [[ "$tool" != ours* ]]; then
    ratio="$(awk -v a="$t" -v b="${ours_time[$name]}" 'BEGIN { printf "%.2fx", a / b }')"
  fi
  printf '%-20s %-20s %10.4f %10.2f %12s\n' "$name" "$tool" "$t" "$(awk -v k="$m" 'BEGIN { print k / 1024 }')" "$ratio"
done
