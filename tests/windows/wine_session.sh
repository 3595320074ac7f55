#!/bin/sh
# Starts or stops the Wine session the Windows tests share: a wineserver that
# stays up between programs (each start would otherwise take seconds) and an
# initialised prefix in the build tree.
#   wine_session.sh start|stop PREFIX WINE WINESERVER
set -eu
verb=$1
export WINEPREFIX="$2" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
wine=$3
wineserver=$4
case "$verb" in
  start)
    mkdir -p "$WINEPREFIX"
    "$wineserver" -p </dev/null >"$WINEPREFIX/wineserver.log" 2>&1 || {
      cat "$WINEPREFIX/wineserver.log" >&2
      exit 1
    }
    # Services that wineboot starts outlive it: they must not hold the test's
    # output open, or the test would never end.
    if ! "$wine" wineboot --init </dev/null >"$WINEPREFIX/wineboot.log" 2>&1; then
      cat "$WINEPREFIX/wineboot.log" >&2
      exit 1
    fi
    ;;
  stop)
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    ;;
esac
