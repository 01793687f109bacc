#!/usr/bin/env bash
# Builds the benchmarks in the default preset's build tree (or in
# CORVID_BENCH_BUILD_DIR, configured like it) and runs each once with
# --quick, so that they keep working: every conversion they time is checked
# against its reference bytes, every call's result is checked, and the
# chart must be written. Nothing here looks at speed.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${CORVID_BENCH_BUILD_DIR:-}
if [[ -z "${build}" ]]; then
  build=build
  cmake --preset default >/dev/null
else
  cmake -S . -B "${build}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "${build}" -j "$(nproc)" --target corvid_bench corvid_kernel_bench
build=$(cd "${build}" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "${scratch}"' EXIT

"${build}/bench/corvid_kernel_bench" --quick
(cd "${scratch}" && "${build}/bench/corvid_bench" --quick --svg "${scratch}/performance.svg") \
  | tee "${scratch}/report.txt"

grep -q '^At 64 KiB: corvid table' "${scratch}/report.txt"
grep -q '</svg>' "${scratch}/performance.svg"
echo "benchmark smoke run: ok"
