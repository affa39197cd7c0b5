#!/usr/bin/env bash
# Checks the tree's layering from its include lines:
#   - the module's layers, from the bottom: abi/, iff/, codec/, ilbm/ (the chunk layout and
#     ByteRun1 rules both sides share), ilbm/vector/, then ilbm/reader/ and ilbm/writer/ (side
#     by side, neither including the other), container/, filter/. A module file includes only
#     its own folder and the layers below it, never kernel/ or host/;
#   - the stand-in kernel (kernel/) includes only itself and abi/;
#   - the colour engine (colour/) includes only itself (its tests and tools aside): it does no I/O;
#   - the tool's formats (host/formats/) and file-safety pieces (host/safety/) include only their
#     own folder of the tool, so any command can use them;
#   - every file compiled with an instruction-set flag (*_sse2.cpp, *_ssse3.cpp, *_avx2.cpp) lies
#     in ilbm/vector/.
# Usage: check_layers.sh [REPOSITORY]; prints each breach and exits 1 if there is one.
set -euo pipefail
cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}"

rank() {
  case "$1" in
    abi) echo 0 ;; iff) echo 1 ;; codec) echo 2 ;; ilbm) echo 3 ;; ilbm/vector) echo 4 ;;
    ilbm/reader | ilbm/writer) echo 5 ;; container) echo 6 ;; filter) echo 7 ;; *) echo -1 ;;
  esac
}

breaches=0
breach() {
  echo "$1" >&2
  breaches=$((breaches + 1))
}

sources() { find "$@" -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort; }

for file in $(sources abi iff codec ilbm container filter); do
  folder=$(dirname "$file")
  own=$(rank "$folder")
  while IFS= read -r target; do
    [ -n "$target" ] || continue
    to=$(dirname "$target")
    [ "$to" = "$folder" ] && continue
    other=$(rank "$to")
    if [ "$other" -lt 0 ]; then
      breach "$file includes $target: the module includes nothing outside its own layers"
    elif [ "$other" -ge "$own" ]; then
      breach "$file includes $target, which is not a layer below $folder/"
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done

for file in $(sources kernel); do
  while IFS= read -r target; do
    case "$target" in
      abi/* | kernel/* | "") ;;
      *) breach "$file includes $target: the stand-in kernel includes only kernel/ and abi/" ;;
    esac
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done

for file in $(find colour -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort); do
  while IFS= read -r target; do
    case "$target" in
      colour/* | "") ;;
      *) breach "$file includes $target: the colour engine includes only colour/" ;;
    esac
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done

for file in $(sources host/formats host/safety); do
  folder=$(dirname "$file")
  while IFS= read -r target; do
    case "$target" in
      host/*) [ "$(dirname "$target")" = "$folder" ] ||
        breach "$file includes $target: $folder/ includes no other part of the tool" ;;
    esac
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done

while IFS= read -r file; do
  case "$file" in
    ilbm/vector/*) ;;
    *) breach "$file is compiled for an instruction set outside ilbm/vector/" ;;
  esac
done < <(
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then git ls-files; else find . -type f; fi |
    sed 's|^\./||' | grep -E '_(sse2|ssse3|avx2)\.cpp$' || true
)

if [ "$breaches" -gt 0 ]; then
  echo "$breaches include(s) or file(s) against the layering" >&2
  exit 1
fi
echo "layering: every include follows the layers"
