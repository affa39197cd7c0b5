#!/usr/bin/env bash
# Writes the seed corpora of the image reader targets (corpus/fuzz_png_source/,
# corpus/fuzz_pnm_source/ and corpus/fuzz_gif_source/): small images made by netpbm, in every
# kind and depth the readers take, and animated GIFs made by ffmpeg (frames of part of the
# screen, over the frames before them). Needs netpbm and ffmpeg. The seeds in the repository
# were made by this script.
#
#   fuzz/make_reader_seeds.sh [FOLDER]   (default: the corpus folders beside this script)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="${1:-$here/corpus}"
png="$out/fuzz_png_source" pnm="$out/fuzz_pnm_source" gif="$out/fuzz_gif_source"
mkdir -p "$png" "$pnm" "$gif"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

ppmpat -g2 -randomseed 3 7 5 > "$work/colour.ppm" 2>/dev/null
pgmramp -lr 9 4 > "$work/grey.pgm"
pbmmake -gray 11 3 > "$work/bits.pbm"
pnmquant 4 "$work/colour.ppm" > "$work/four.ppm" 2>/dev/null

# Netpbm: raw and plain of each kind, 16-bit samples, and PAM of depth 1 to 4.
cp "$work/colour.ppm" "$pnm/colour.ppm"
cp "$work/grey.pgm" "$pnm/grey.pgm"
cp "$work/bits.pbm" "$pnm/bits.pbm"
pnmtoplainpnm "$work/colour.ppm" > "$pnm/plain-colour.ppm"
pnmtoplainpnm "$work/grey.pgm" > "$pnm/plain-grey.pgm"
pnmtoplainpnm "$work/bits.pbm" > "$pnm/plain-bits.pbm"
pnmdepth 65535 "$work/colour.ppm" > "$pnm/deep-colour.ppm"
pamtopam < "$work/grey.pgm" > "$pnm/grey.pam"
pamtopam < "$work/colour.ppm" > "$pnm/colour.pam"
pamtopam < "$work/bits.pbm" > "$pnm/bits.pam"
pgmramp -lr 7 5 > "$work/alpha.pgm"
pamstack "$work/grey.pgm" "$work/grey.pgm" | pamtopam > "$pnm/grey-alpha.pam" 2>/dev/null || true
pnmtopng -alpha="$work/alpha.pgm" "$work/colour.ppm" | pngtopam -alphapam > "$pnm/colour-alpha.pam"

# PNG: palette of 1, 2, 4 and 8 bits, grey, grey with alpha, RGB and RGBA, 16-bit samples,
# interlaced, and a transparent colour.
pnmtopng "$work/bits.pbm" > "$png/bits.png"
pnmtopng "$work/four.ppm" > "$png/palette-2bit.png"
pnmtopng -force "$work/grey.pgm" > "$png/grey.png" 2>/dev/null
pnmtopng -force "$work/colour.ppm" > "$png/colour.png"
pnmtopng -force -alpha="$work/alpha.pgm" "$work/colour.ppm" > "$png/colour-alpha.png"
pgmramp -lr 7 5 | pnmtopng -force -alpha="$work/alpha.pgm" > "$png/grey-alpha.png"
pnmtopng -force "$pnm/deep-colour.ppm" > "$png/deep-colour.png"
pnmtopng -force -interlace "$work/colour.ppm" > "$png/interlaced.png"
pnmtopng -interlace "$work/four.ppm" > "$png/interlaced-palette.png"
pnmtopng -transparent =rgb:00/00/00 "$work/four.ppm" > "$png/transparent.png" 2>/dev/null
ppmrainbow -width 40 -height 2 red blue > "$work/rainbow.ppm"
pnmtopng "$work/rainbow.ppm" > "$png/palette-8bit.png"

# GIF: still images of 1 to 8 bits, interlaced, with a transparent colour; and animations. The
# last byte of each seed chooses the frame read besides the first.
pamtogif "$work/bits.pbm" > "$gif/bits.gif" 2>/dev/null
pamtogif "$work/four.ppm" > "$gif/palette-2bit.gif" 2>/dev/null
pamtogif -interlace "$work/four.ppm" > "$gif/interlaced.gif" 2>/dev/null
pamtogif -transparent=rgb:00/00/00 "$work/four.ppm" > "$gif/transparent.gif" 2>/dev/null
pnmquant 256 "$work/rainbow.ppm" 2>/dev/null | pamtogif > "$gif/palette-8bit.gif" 2>/dev/null
pamtogif "$work/grey.pgm" > "$gif/grey.gif" 2>/dev/null
ffmpeg -v error -f lavfi -i testsrc=size=8x6:rate=4 -t 1 -y "$gif/animated.gif"
ffmpeg -v error -f lavfi -i "testsrc=size=9x7:rate=3,format=rgba,geq=r='r(X,Y)':a='if(lt(X,3),0,255)'" \
  -t 1 -y "$gif/animated-transparent.gif"
