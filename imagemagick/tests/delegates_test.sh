#!/usr/bin/env bash
# ImageMagick's `convert` through our delegates file, both ways, with ImageMagick pointed at it
# alone (MAGICK_CONFIGURE_PATH, a scratch HOME and temporary folder): every sample the tool
# reads converts to a PNG of the tool's pixels, among them samples netpbm's ilbmtoppm (the
# system's delegate) refuses; a PNG converts to `out.iff` and to `ilbm:out.iff`, which the tool
# reads back to the pixels of its own conversion of the PNG. Skips (77) without ImageMagick, or where the machine's security
# policy refuses the delegates, which the test leaves as it is.
# usage: delegates_test.sh DELEGATES-XML TOOL-DIR SCRATCH-DIR SAMPLE-DIR...
set -euo pipefail
delegates="$1" tooldir="$2" scratch="$3"
shift 3
fail() { echo "ImageMagick delegates test: $*" >&2; exit 1; }
if ! command -v convert >/dev/null || ! command -v compare >/dev/null; then
  echo "ImageMagick is not installed (Debian package imagemagick): skipped"
  exit 77
fi

rm -rf "$scratch"
mkdir -p "$scratch/config" "$scratch/home" "$scratch/tmp" "$scratch/out"
cp "$delegates" "$scratch/config/delegates.xml"
export MAGICK_CONFIGURE_PATH="$scratch/config" HOME="$scratch/home" \
  MAGICK_TEMPORARY_PATH="$scratch/tmp" PATH="$tooldir:$PATH"

# Pixels equal, alpha included: ImageMagick's count of differing pixels is 0.
same_pixels() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }

samples=()
for folder in "$@"; do
  if [ -d "$folder" ]; then
    for file in "$folder"/*; do [ -f "$file" ] && samples+=("$file"); done
  else
    echo "sample folder $folder is not present: skipped"
  fi
done
read_count=0 refused_by_netpbm=0 index=0
for sample in "${samples[@]}"; do
  index=$((index + 1))
  expected="$scratch/out/$index-tool.png" got="$scratch/out/$index-convert.png"
  ilbm convert "$sample" --page 1 "$expected" >/dev/null 2>&1 || continue
  if ! convert "$sample" "$got" 2>"$scratch/convert.err"; then
    if grep -q "security policy" "$scratch/convert.err"; then
      echo "the machine's ImageMagick security policy refuses the delegates: skipped"
      exit 77
    fi
    fail "convert $sample: $(cat "$scratch/convert.err")"
  fi
  same_pixels "$expected" "$got" || fail "convert $sample gives other pixels than the tool"
  read_count=$((read_count + 1))
  if command -v ilbmtoppm >/dev/null && ! ilbmtoppm "$sample" >/dev/null 2>&1; then
    refused_by_netpbm=$((refused_by_netpbm + 1))
  fi
  # And back: PNG to ILBM through the delegate, read again by the tool, as the tool's own
  # conversion of the PNG reads.
  # Pictures with alpha are left out: ImageMagick hands the delegate a PNG of its own making,
  # whose transparency the tool may keep otherwise than in its own PNG.
  if [ $((index % 4)) -eq 1 ] && [ "$(identify -format %A "$expected")" != True ]; then
    ilbm convert "$expected" "$scratch/out/$index-direct.iff" 2>/dev/null
    ilbm convert "$scratch/out/$index-direct.iff" "$scratch/out/$index-direct.png"
    for target in "$scratch/out/$index.iff" "ilbm:$scratch/out/$index-prefixed.iff"; do
      convert "$expected" "$target" 2>"$scratch/convert.err" ||
        fail "convert to $target: $(cat "$scratch/convert.err")"
      written="${target#ilbm:}"
      [ "$(head -c 4 "$written")" = FORM ] || fail "$target is not an ILBM file"
      ilbm convert "$written" "$written.png" >/dev/null
      same_pixels "$scratch/out/$index-direct.png" "$written.png" ||
        fail "$target does not read back as the tool's own conversion does"
    done
  fi
done
[ "$read_count" -gt 0 ] || fail "no sample was converted"
echo "ImageMagick through the tool: $read_count samples read ($refused_by_netpbm of them refused by ilbmtoppm), written back both ways"
rm -rf "$scratch"
