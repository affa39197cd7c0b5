#!/usr/bin/env bash
# Runs a Windows program under wine in the given wine prefix:
#   wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
# The prefix is made on first use (headless, without desktop integration or add-on installers).
# One wine server is kept for the prefix while programs keep coming (until WINE_LINGER seconds
# after the last one), with wine's own background processes started detached from every
# program's output, so each test pays only for starting its program and no test's output
# stays held open after it ends. Z: maps / as in every wine prefix, so Unix paths given to the
# program reach the same files.
set -euo pipefail
prefix="$1"
shift
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml,winemenubuilder.exe=}"
unset DISPLAY WAYLAND_DISPLAY

mkdir -p "$(dirname "$prefix")"
(
  flock 9
  # What starts here outlives this block: it must not inherit the lock (fd 9) or our output.
  if [ ! -e "$prefix/.ready" ]; then
    wineboot -i </dev/null >/dev/null 2>&1 9>&-
    wineserver -w 9>&-
    touch "$prefix/.ready"
  fi
  # Fails at once when the server is already running.
  if wineserver "-p${WINE_LINGER:-30}" </dev/null >/dev/null 2>&1 9>&-; then
    wine cmd /c exit 0 </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$prefix.lock"

exec wine "$@"
