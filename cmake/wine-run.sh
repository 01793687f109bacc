#!/bin/sh
# Runs a Windows program under Wine without a display or a question asked:
# the emulator through which CTest starts the cross build's tests.
#
# WINEPREFIX is taken from the caller (tests/run-windows.sh makes a fresh one);
# otherwise a per-user prefix in the temporary folder is made on first use,
# under a lock, so that tests started in parallel do not all build it.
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
      wineboot -i </dev/null >/dev/null 2>&1 9>&-
      wineserver -w 9>&-
    fi
  ) 9>"${WINEPREFIX}.lock"
fi

# The first program of a Wine session starts Wine's own service processes
# (services.exe, winedevice.exe, ...), and they inherit its standard output:
# a test's output pipe would stay open until the session ends, so CTest and
# gtest_discover_tests would wait for it (or time out). So the session is
# brought up here, with /dev/null as those processes' output, and kept for
# 30 seconds after its last program so that the next test finds it running.
# "wineserver -p30" fails at once while a server runs; under the lock, no
# test starts before the session that another one is bringing up is ready.
# (Nothing started under the lock may inherit it: the server would hold it.)
(
  flock 9
  if wineserver -p30 </dev/null >/dev/null 2>&1 9>&-; then
    wine cmd.exe /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"${WINEPREFIX}.lock"

exec wine "$@"
