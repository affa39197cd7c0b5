#!/usr/bin/env bash
# Installs the loader's part of a build into a scratch prefix and registers it there the way the
# README says: gdk-pixbuf-query-loaders must find the loader in the prefix's module folder,
# update-mime-database must make image/x-ilbm of the MIME description, and the thumbnailer
# entry's command, run as a file manager runs it, must write a PNG of a sample.
# usage: loader_install_test.sh BUILD-DIR SCRATCH-DIR CMAKE MODULE-DIR QUERY-LOADERS SAMPLE
#        [PRELOAD]
# MODULE-DIR is the loader's folder relative to the prefix; PRELOAD is the sanitizer runtime a
# sanitized loader needs in gdk-pixbuf's own programs.
set -euo pipefail
build="$1" scratch="$2" cmake="$3" moduledir="$4" query="$5" sample="$6" preload="${7:-}"
fail() { echo "loader install test: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch"
prefix="$scratch/prefix"
"$cmake" --install "$build" --component desktop --prefix "$prefix" >/dev/null
for expected in "$moduledir/libpixbufloader-ilbm.so" share/thumbnailers/ilbm.thumbnailer \
    share/mime/packages/ilbm.xml; do
  [ -e "$prefix/$expected" ] || fail "$expected was not installed"
done

gdk_pixbuf_program() {
  if [ -n "$preload" ]; then
    LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0 "$@"
  else
    "$@"
  fi
}

# The loaders cache of the prefix, as --update-cache would write it for that module folder.
cache="$scratch/loaders.cache"
GDK_PIXBUF_MODULEDIR="$prefix/$moduledir" gdk_pixbuf_program "$query" >"$cache"
grep -q '"image/x-ilbm"' "$cache" || fail "gdk-pixbuf-query-loaders did not list the loader"
grep -q "\"$prefix/$moduledir/libpixbufloader-ilbm.so\"" "$cache" ||
  fail "the cache does not name the installed loader"

if command -v update-mime-database >/dev/null; then
  update-mime-database "$prefix/share/mime"
  [ -e "$prefix/share/mime/image/x-ilbm.xml" ] || fail "update-mime-database made no image/x-ilbm"
  for glob in '\*.iff' '\*.ilbm' '\*.lbm'; do
    grep -q "image/x-ilbm:$glob" "$prefix/share/mime/globs" || fail "no glob $glob for image/x-ilbm"
  done
else
  echo "update-mime-database is not installed (Debian package shared-mime-info): MIME part skipped"
fi

# The thumbnailer entry's command line with its fields filled in as a file manager does.
exec_line="$(sed -n 's/^Exec=//p' "$prefix/share/thumbnailers/ilbm.thumbnailer")"
tryexec="$(sed -n 's/^TryExec=//p' "$prefix/share/thumbnailers/ilbm.thumbnailer")"
if ! command -v "$tryexec" >/dev/null; then
  echo "$tryexec is not installed (Debian package libgdk-pixbuf2.0-bin): thumbnailer part skipped"
  exit 0
fi
thumbnail="$scratch/thumbnail.png"
read -r -a command <<<"$exec_line"
for i in "${!command[@]}"; do
  case "${command[$i]}" in
    %s) command[i]=128 ;;
    %u) command[i]="file://$sample" ;;
    %o) command[i]="$thumbnail" ;;
  esac
done
GDK_PIXBUF_MODULE_FILE="$cache" gdk_pixbuf_program "${command[@]}" ||
  fail "the thumbnailer entry's command failed: ${command[*]}"
[ "$(head -c 4 "$thumbnail" | od -An -c | tr -d ' ')" = '211PNG' ] || fail "no PNG thumbnail was written"
echo "installed, registered and thumbnailed under $prefix"
