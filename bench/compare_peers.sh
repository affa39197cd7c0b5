#!/usr/bin/env bash
# Times our decoder and encoder (bench/codec_driver.cpp, whole process) against netpbm's
# ilbmtoppm/ppmtoilbm and ffmpeg on 4000 x 3000 images, running every tool once per round,
# interleaved, and prints the median wall time, the peak resident memory (GNU time) and the
# ratios peer / ours. "ours" is the 64-bit driver with the module linked in; "ours 32-bit" is
# the i686 module loaded with dlopen by a small 32-bit host (bench/module_loader.cpp), as an
# imaging program loads it. Then the sizes of what we write next to ppmtoilbm's (the benchmark
# images and the real samples re-encoded), page insertion into a 100-page file next to cp
# (through our buffered kernel and through plain system calls), and the inner stages
# (ilbm-stage-bench, 64-bit) next to memcpy.
#
#   bench/compare_peers.sh [--rounds N] [--source forge|camo|both] [--no-build] [--cpus LIST]
#                          [--wine]
#
# --cpus runs every timed command under taskset on those processors (e.g. 2,3). --wine also
# builds the Windows DLL and the host (MinGW-w64, in ILBM_BENCH_BUILDWIN) and times the host
# loading the DLL with LoadLibrary under wine, next to wine starting an empty program.
# Environment: ILBM_BENCH_BUILD (build folder, default a fresh temporary one),
# ILBM_BENCH_BUILD32 (the same for the i686 build), ILBM_SAMPLES (the real samples, default
# ../shared/samples/real beside the repository),
# ILBM_BENCH_INPUTS (folder for the generated images, reused when they are already there;
# default a fresh temporary one). Nothing is written into the repository.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds=11
sources=(forge)
build_it=1
cpus=""
wine_too=0
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --source) if [ "$2" = both ]; then sources=(forge camo); else sources=("$2"); fi; shift 2 ;;
    --no-build) build_it=0; shift ;;
    --cpus) cpus="$2"; shift 2 ;;
    --wine) wine_too=1; shift ;;
    *) echo "usage: $0 [--rounds N] [--source forge|camo|both] [--no-build] [--cpus LIST] [--wine]" >&2; exit 2 ;;
  esac
done

for tool in ppmforge ppmpat pnmquant pnmcat pnmscale pnmdepth ppmhist ppmtoilbm ilbmtoppm ffmpeg /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (Debian: netpbm, ffmpeg, time)" >&2; exit 1; }
done

build="${ILBM_BENCH_BUILD:-$(mktemp -d -t ilbm-bench-build.XXXXXX)}"
build32="${ILBM_BENCH_BUILD32:-$(mktemp -d -t ilbm-bench-build32.XXXXXX)}"
buildwin="${ILBM_BENCH_BUILDWIN:-$(mktemp -d -t ilbm-bench-buildwin.XXXXXX)}"
inputs="${ILBM_BENCH_INPUTS:-$(mktemp -d -t ilbm-bench-inputs.XXXXXX)}"
samples="${ILBM_SAMPLES:-$here/../shared/samples/real}"
mkdir -p "$build" "$build32" "$buildwin" "$inputs"
# Absolute paths: wine wants its prefix so, and commands run from other folders.
build="$(cd "$build" && pwd)"; build32="$(cd "$build32" && pwd)"; buildwin="$(cd "$buildwin" && pwd)"
scratch="$(mktemp -d -t ilbm-bench-run.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

if [ "$build_it" = 1 ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DILBM_BUILD_BENCH=ON \
    -DILBM_BUILD_TESTS=OFF -DILBM_BUILD_HOST=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target ilbm-codec ilbm-codec-shared >/dev/null
  cmake --build "$build" -j "$(nproc)" --target ilbm-stage-bench >/dev/null 2>&1 || true
  cmake -S "$here" -B "$build32" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/i686-linux.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DILBM_BUILD_BENCH=ON -DILBM_BUILD_TESTS=OFF \
    -DILBM_BUILD_HOST=OFF >/dev/null
  cmake --build "$build32" -j "$(nproc)" --target ilbm-codec-host >/dev/null
  if [ "$wine_too" = 1 ]; then
    cmake -S "$here" -B "$buildwin" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DILBM_BUILD_BENCH=ON -DILBM_BUILD_TESTS=OFF \
      -DILBM_BUILD_HOST=OFF >/dev/null
    cmake --build "$buildwin" -j "$(nproc)" --target ilbm-codec-host >/dev/null
  fi
fi
if [ "$wine_too" = 1 ]; then
  command -v wine >/dev/null || { echo "missing: wine" >&2; exit 1; }
  printf 'int main(void) { return 0; }\n' >"$scratch/empty.c"
  i686-w64-mingw32-gcc -O2 "$scratch/empty.c" -o "$buildwin/empty.exe"
  export WINEPREFIX="$buildwin/wineprefix" WINEDEBUG=-all
  wine "$buildwin/empty.exe" >/dev/null 2>&1 || true  # the prefix is made here, untimed
  # One wine server for the whole run, as on a desktop where it is already up; stopped at the end.
  wineserver -p 2>/dev/null || true  # (already up for this prefix: that one serves)
  trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
  codecwin="wine $buildwin/bin/ilbm-codec-host.exe"
fi
codec="$build/bench/ilbm-codec"
codec_shared="$build/bench/ilbm-codec-shared"
[ -x "$codec" ] || { echo "no $codec (build with -DILBM_BUILD_BENCH=ON)" >&2; exit 1; }
# The 32-bit host and the module it loads.
codec32="env ILBM_MODULE=$build32/libilbmflt.so $build32/bench/ilbm-codec-host"
[ -x "$build32/bench/ilbm-codec-host" ] || { echo "no 32-bit host in $build32" >&2; exit 1; }
pin=()
[ -z "$cpus" ] || pin=(taskset -c "$cpus")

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
# A 100-page file of 400 x 300 true-colour pages, for page insertion.
if [ ! -s "$inputs/pages100.iff" ]; then
  pnmscale -xsize 400 -ysize 300 "$inputs/${sources[0]}.ppm" >"$inputs/page.ppm" 2>/dev/null
  for ((p = 0; p < 100; p++)); do
    "$codec" encode --bits 24 --cat "$inputs/page.ppm" "$inputs/pages100.iff.part"
  done
  mv "$inputs/pages100.iff.part" "$inputs/pages100.iff"
fi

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

# ---- file sizes, untimed ----------------------------------------------------------------------
# What we write next to what ppmtoilbm writes for the same pixels, at the same depth: 24 planes
# for true colour, 8 planes for at most 256 colours (ppmtoilbm -fixplanes 8). The real samples
# are decoded by ilbmtoppm first.
size_of() { stat -c %s "$1"; }
# The size field of the first image data chunk of an ILBM file: the packed pixels alone.
body_of() {
  local at
  at="$(grep -obUa BODY "$1" | head -1 | cut -d: -f1)"
  od -An -tu1 -j "$((at + 4))" -N 4 "$1" | awk '{ print ((($1 * 256 + $2) * 256 + $3) * 256 + $4) }'
}
compare_sizes() {  # name ppm
  local name="$1" ppm="$2" colours bits peer ours
  colours="$(ppmhist -noheader "$ppm" 2>/dev/null | wc -l)"
  if [ "$colours" -le 256 ]; then bits=8; peer=(ppmtoilbm -fixplanes 8); else bits=24; peer=(ppmtoilbm -24force); fi
  "${peer[@]}" "$ppm" >"$scratch/size-peer.ilbm" 2>/dev/null || { printf '  %-44s ppmtoilbm failed\n' "$name"; return; }
  if ! "$codec" encode --bits "$bits" "$ppm" "$scratch/size-ours.ilbm" 2>/dev/null; then
    printf '  %-44s %2s bits: ours failed\n' "$name" "$bits"; return
  fi
  local a b c d
  a="$(size_of "$scratch/size-ours.ilbm")"; b="$(size_of "$scratch/size-peer.ilbm")"
  c="$(body_of "$scratch/size-ours.ilbm")"; d="$(body_of "$scratch/size-peer.ilbm")"
  printf '  %-44s %2s bits %10s %10s %+8.2f%%%-7s %10s %10s %+8.2f%%%s\n' "$name" "$bits" "$a" "$b" \
    "$(awk -v a="$a" -v b="$b" 'BEGIN { print 100 * (a - b) / b }')" "$([ "$a" -le "$b" ] || echo ' LARGER')" \
    "$c" "$d" "$(awk -v a="$c" -v b="$d" 'BEGIN { print 100 * (a - b) / b }')" "$([ "$c" -le "$d" ] || echo ' LARGER')"
  rm -f "$scratch/size-ours.ilbm" "$scratch/size-peer.ilbm"
}
echo "== file sizes in bytes: whole file ours, ppmtoilbm's, difference; image data (BODY) the same"
for s in "${sources[@]}"; do
  compare_sizes "$s (true colour)" "$inputs/$s.ppm"
  compare_sizes "$s (pnmquant 256)" "$inputs/$s-256.ppm"
done
if [ -d "$samples" ]; then
  for f in "$samples"/*; do
    ilbmtoppm "$f" 2>/dev/null | pnmdepth 255 >"$scratch/sample.ppm" 2>/dev/null || continue
    [ -s "$scratch/sample.ppm" ] || continue
    compare_sizes "$(basename "$f")" "$scratch/sample.ppm"
  done
else
  echo "  (no real samples at $samples)"
fi

# ---- timing -------------------------------------------------------------------------------------
# Each case: "name|tool|command". Decoders write to /dev/null; encoders write a scratch file.
cases=()
for s in "${sources[@]}"; do
  for kind in 8 24 24raw ham6 ham8; do
    f="$inputs/$s-$kind.ilbm"
    cases+=("decode $s-$kind|ours|$codec decode $f")
    cases+=("decode $s-$kind|ours 32-bit|$codec32 decode $f")
    [ "$wine_too" = 0 ] || cases+=("decode $s-$kind|ours DLL, wine|$codecwin decode $f")
    cases+=("decode $s-$kind|ours --rgb|$codec decode --rgb $f")
    cases+=("decode $s-$kind|ilbmtoppm|ilbmtoppm $f")
    cases+=("decode $s-$kind|ffmpeg|ffmpeg -v error -i $f -f rawvideo -")
  done
  cases+=("encode $s-24|ours|$codec encode --bits 24 $inputs/$s.ppm $scratch/o.ilbm")
  cases+=("encode $s-24|ours 32-bit|$codec32 encode --bits 24 $inputs/$s.ppm $scratch/o.ilbm")
  [ "$wine_too" = 0 ] || cases+=("encode $s-24|ours DLL, wine|$codecwin encode --bits 24 $inputs/$s.ppm $scratch/o.ilbm")
  cases+=("encode $s-24|ppmtoilbm|ppmtoilbm -24force $inputs/$s.ppm")
  cases+=("encode $s-8|ours|$codec encode --bits 8 $inputs/$s-256.ppm $scratch/o.ilbm")
  cases+=("encode $s-8|ours 32-bit|$codec32 encode --bits 8 $inputs/$s-256.ppm $scratch/o.ilbm")
  [ "$wine_too" = 0 ] || cases+=("encode $s-8|ours DLL, wine|$codecwin encode --bits 8 $inputs/$s-256.ppm $scratch/o.ilbm")
  cases+=("encode $s-8|ppmtoilbm|ppmtoilbm -mp 8 $inputs/$s-256.ppm")
  # Memory against height: the same image stacked twice (4000 x 6000), and the shared build.
  cases+=("height $s 3000|ours decode|$codec decode $inputs/$s-24.ilbm")
  cases+=("height $s 6000|ours decode|$codec decode $inputs/$s-tall-24.ilbm")
  cases+=("height $s 3000|ours encode|$codec encode --bits 24 $inputs/$s.ppm $scratch/h.ilbm")
  cases+=("height $s 6000|ours encode|$codec encode --bits 24 $inputs/$s-tall.ppm $scratch/h.ilbm")
  cases+=("height $s 3000|shared build decode|$codec_shared decode $inputs/$s-24.ilbm")
  cases+=("height $s 3000|32-bit decode|$codec32 decode $inputs/$s-24.ilbm")
  cases+=("height $s 6000|32-bit decode|$codec32 decode $inputs/$s-tall-24.ilbm")
done
[ "$wine_too" = 0 ] || cases+=("wine start-up|empty program|wine $buildwin/empty.exe")
# Page insertion before page 1 of a 100-page file (every byte of it moves), on a fresh copy
# each time, next to cp of the same file: through our kernel's buffered handles, and with
# every kernel call one plain system call (ILBM_KERNEL_IO=plain), as a host kernel that passes
# its calls straight on makes them.
insert_args="encode --bits 24 --insert 1 $inputs/page.ppm $scratch/pages.iff"
cases+=("insert 100 pages|ours|$codec $insert_args")
cases+=("insert 100 pages|ours 32-bit|$codec32 $insert_args")
cases+=("insert 100 pages|ours, plain calls|env ILBM_KERNEL_IO=plain $codec $insert_args")
cases+=("insert 100 pages|ours 32-bit, plain|env ILBM_KERNEL_IO=plain $codec32 $insert_args")
cases+=("insert 100 pages|cp|cp $inputs/pages100.iff $scratch/copy.iff")

results="$scratch/results"
: >"$results"
run_once() {  # index stdout command...
  local index="$1" out="$2"; shift 2
  local start end
  local start end status=0
  # Encoders write fresh files: replacing one by truncation costs the file system extra work.
  rm -f "$scratch"/*.ilbm
  start="$EPOCHREALTIME"
  /usr/bin/time -f '%M' -o "$scratch/rss" "${pin[@]}" "$@" >"$out" 2>/dev/null || status=1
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
    case "${cases[$i]}" in insert*) rm -f "$scratch/copy.iff"; cp "$inputs/pages100.iff" "$scratch/pages.iff" ;; esac
    # shellcheck disable=SC2086
    run_once "$i" "$out" $cmd
  done
done

median_of() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '\n%-20s %-20s %10s %10s %12s %14s\n' case tool "median s" "peak MB" "peer/ours" "peer/ours32"
declare -A ours_time ours32_time
for i in "${!cases[@]}"; do
  IFS='|' read -r name tool _ <<<"${cases[$i]}"
  t="$(awk -v i="$i" '$1 == i { print $2 }' "$results" | median_of)"
  m="$(awk -v i="$i" '$1 == i { print $3 }' "$results" | sort -g | tail -1)"
  ratio=""
  if awk -v i="$i" '$1 == i && $4 != 0 { bad = 1 } END { exit !bad }' "$results"; then
    printf '%-20s %-20s %10s\n' "$name" "$tool" FAILED
    continue
  fi
  ratio32=""
  if [ "$tool" = ours ]; then ours_time[$name]="$t"
  elif [ "$tool" = "ours 32-bit" ]; then ours32_time[$name]="$t"
  elif [[ "$tool" != ours* ]]; then
    [ -z "${ours_time[$name]:-}" ] ||
      ratio="$(awk -v a="$t" -v b="${ours_time[$name]}" 'BEGIN { printf "%.2fx", a / b }')"
    [ -z "${ours32_time[$name]:-}" ] ||
      ratio32="$(awk -v a="$t" -v b="${ours32_time[$name]}" 'BEGIN { printf "%.2fx", a / b }')"
  fi
  extra=""
  [[ "$name" != insert* ]] ||
    extra="$(awk -v n="$(size_of "$inputs/pages100.iff")" -v t="$t" 'BEGIN { printf "  %.0f MB/s", n / t / 1e6 }')"
  printf '%-20s %-20s %10.4f %10.2f %12s %14s%s\n' "$name" "$tool" "$t" "$(awk -v k="$m" 'BEGIN { print k / 1024 }')" "$ratio" "$ratio32" "$extra"
done

# ---- inner stages, 64-bit, next to memcpy -----------------------------------------------------
stage="$build/bench/ilbm-stage-bench"
if [ -x "$stage" ]; then
  echo
  echo "== inner stages (MB/s of output on 4000-pixel rows; memcpy of the same bytes for scale)"
  "${pin[@]}" "$stage" --benchmark_filter='Memcpy|PlanarToChunky|ChunkyToPlanar|HamDecode|ByteRun1' \
    --benchmark_min_time=0.3 2>/dev/null | awk '/^BM_/ { print "  " $1 "  " $NF }'
else
  echo "(ilbm-stage-bench not built: Debian's libbenchmark-dev is needed)"
fi
