#!/bin/sh
# Runs a Windows program under the Wine session the Windows tests share: an
# initialised prefix in the build tree and a wineserver that stays up between
# programs (each start would otherwise take seconds), both made by the first
# program that needs them, whichever test that is, so that no test depends on
# another to set them up.  The server leaves a minute after the last program.
#   wine_session.sh PREFIX WINE WINESERVER PROGRAM [ARGUMENTS...]
#   wine_session.sh PREFIX WINE WINESERVER --stop
set -eu
export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
wine=$2
wineserver=$3
shift 3
if [ "${1:-}" = "--stop" ]; then
  "$wineserver" -k </dev/null >/dev/null 2>&1 || true
  exit 0
fi
mkdir -p "$WINEPREFIX"
(
  flock 9
  if [ ! -e "$WINEPREFIX/.initialised" ]; then
    "$wineserver" -p60 </dev/null >"$WINEPREFIX/wineserver.log" 2>&1 || {
      cat "$WINEPREFIX/wineserver.log" >&2
      exit 1
    }
    # Services that wineboot starts outlive it: they must not hold the
    # test's output open, or the test would never end.
    if ! "$wine" wineboot --init </dev/null >"$WINEPREFIX/wineboot.log" 2>&1; then
      cat "$WINEPREFIX/wineboot.log" >&2
      exit 1
    fi
    touch "$WINEPREFIX/.initialised"
  fi
) 9>"$WINEPREFIX.lock"
exec "$wine" "$@"
