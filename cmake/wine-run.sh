#!/bin/sh
# Runs a Windows program under Wine without a display or a question asked:
# the emulator of the cross build's tests.
#
# WINEPREFIX is taken from the caller (tests/run-windows.sh makes a fresh one);
# otherwise a per-user prefix in the temporary folder is made on first use.
# The first use runs "wineboot -i" once, under a lock, so that tests started
# in parallel do not all build the prefix at the same time.
set -eu

: "${WINEPREFIX:=${TMPDIR:-/tmp}/corvid-wine-$(id -u)}"
: "${WINEDEBUG:=-all}"
: "${WINEARCH:=win32}"
# No Mono or Gecko installer dialogs; no X server is needed or looked for.
: "${WINEDLLOVERRIDES:=mscoree,mshtml=}"
export WINEPREFIX WINEDEBUG WINEARCH WINEDLLOVERRIDES
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "${WINEPREFIX}/system.reg" ]; then
  mkdir -p "${WINEPREFIX}"
  (
    flock 9
    if [ ! -f "${WINEPREFIX}/system.reg" ]; then
      wineboot -i >/dev/null 2>&1
      wineserver -w
    fi
  ) 9>"${WINEPREFIX}.lock"
fi

exec wine "$@"
