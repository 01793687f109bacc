#!/usr/bin/env bash
# Builds and runs every test suite: the plain build, then the same tests
# under AddressSanitizer with UndefinedBehaviorSanitizer, then under
# ThreadSanitizer. Extra suites (a brief benchmark run, the Windows build
# under Wine, fuzzing)
# run when their scripts are present.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}

.ci/install-packages.sh

for preset in default sanitize thread; do
  echo "=== ${preset} ==="
  cmake --preset "${preset}" >/dev/null
  # ThreadSanitizer runs the tests that start threads (label "threads"), so
  # its build stops at what they need.
  targets=()
  [[ "${preset}" == thread ]] && targets=(--target corvid_thread_tests)
  cmake --build --preset "${preset}" -j "${jobs}" "${targets[@]}"
  ctest --preset "${preset}" -j "${jobs}"
done

for extra in tests/run-benchmark-smoke.sh tests/run-windows.sh tests/run-fuzzers.sh; do
  if [[ -x "${extra}" ]]; then
    echo "=== ${extra} ==="
    "${extra}"
  fi
done
