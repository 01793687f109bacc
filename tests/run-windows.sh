#!/usr/bin/env bash
# Cross-builds corvidiconv.dll and the test suite for 32-bit Windows with
# mingw-w64 (preset "windows", folder build-windows) and runs the tests under
# Wine, headless: a fresh Wine prefix in a temporary folder, no display, no
# Wine debug output. Needs the packages that .ci/install-packages.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# Nothing here reads input; CI may start the script without any.
exec </dev/null

WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/corvid-wine.XXXXXX")"
export WINEPREFIX WINEDEBUG=-all WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "${WINEPREFIX}" "${WINEPREFIX}.lock"
}
trap cleanup EXIT

started=${SECONDS}
wineboot -i >/dev/null 2>&1
wineserver -w
echo "Wine prefix ready in $((SECONDS - started)) s"

cmake --preset windows >/dev/null
cmake --build --preset windows -j "${jobs}"
# Wine's own processes now and then die of SIGSEGV on their Linux side when
# many start at once, after the program in them has finished (seen as a test
# that printed its result and was still reported "SEGFAULT"). Tests that
# failed that way, and only that way, run once more, alone; an assertion
# failure, a Windows exception or a second crash fails the run.
log="$(mktemp "${TMPDIR:-/tmp}/corvid-windows-ctest.XXXXXX")"
if ! ctest --preset windows -j "${jobs}" 2>&1 | tee "${log}"; then
  failed=$(sed -n '/^The following tests FAILED:/,$p' "${log}" | grep -E '^[[:space:]]+[0-9]+ - ' || true)
  if [[ -z "${failed}" ]] || grep -qv '(SEGFAULT)$' <<<"${failed}"; then
    rm -f "${log}"
    exit 1
  fi
  echo "Killed by a signal under Wine; running once more:"
  echo "${failed}"
  rm -f "${log}"
  ctest --preset windows --rerun-failed
fi
rm -f "${log}"
echo "Windows build and tests took $((SECONDS - started)) s"
