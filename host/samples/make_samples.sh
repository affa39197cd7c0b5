#!/usr/bin/env bash
# Remakes the samples in this folder: pictures drawn with netpbm's generators, written as ILBM
# by the ilbm tool itself. Usage: host/samples/make_samples.sh PATH-TO-ilbm
#   pages.iff    a multi-page file: a 16-colour palette page, a 24-bit page, a 2-colour page
#   rainbow.iff  a single 24-bit page
set -euo pipefail
ilbm="${1:?usage: $0 PATH-TO-ilbm}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

ppmrainbow -width 96 -height 64 red yellow green cyan blue magenta > "$work/rainbow.ppm"
pamgradient red blue green yellow 64 48 | pamtopnm | pnmquant 16 > "$work/sixteen.ppm" 2>/dev/null
pbmmake -gray 32 32 > "$work/checker.pbm"

rm -f "$here/pages.iff" "$here/rainbow.iff"
"$ilbm" convert "$work/sixteen.ppm" "$here/pages.iff" --append --bits 4
"$ilbm" convert "$work/rainbow.ppm" "$here/pages.iff" --append --bits 24
"$ilbm" convert "$work/checker.pbm" "$here/pages.iff" --append
"$ilbm" convert "$work/rainbow.ppm" "$here/rainbow.iff" --bits 24
"$ilbm" info "$here/pages.iff" "$here/rainbow.iff"
