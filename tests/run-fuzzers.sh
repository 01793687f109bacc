#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each one for a bounded time from its
# seed corpus, as many at once as the machine has cores (each target is one
# process on one core), so the wall time grows with the number of targets
# divided by the cores, not with the number of targets. Any crash, leak or
# broken invariant fails the run; the log of every failed target is shown.
#
#   CORVID_FUZZ_SECONDS=600 tests/run-fuzzers.sh     # fuzz longer
#   CORVID_FUZZ_JOBS=1 tests/run-fuzzers.sh          # one target at a time
#   build-fuzz/fuzz/fuzz_open -help=1                # libFuzzer's own options
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${CORVID_FUZZ_SECONDS:-60}
jobs=${CORVID_FUZZ_JOBS:-$(nproc)}
build=build-fuzz
targets=(fuzz_alias_list fuzz_ucs_aliases fuzz_table_conversion fuzz_open fuzz_singlebyte_exec fuzz_utf8_exec fuzz_unicode fuzz_multibyte)

CC=clang CXX=clang++ cmake -S . -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVID_FUZZERS=ON -DCORVID_SANITIZERS=address,undefined -DCORVID_BUILD_TESTS=OFF >/dev/null
cmake --build "${build}" -j "$(nproc)" --target "${targets[@]}"

work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT

# One target: fuzzes into a fresh corpus folder from the seeds, and leaves
# its exit status beside its log.
fuzz_one() {
  local target=$1
  mkdir -p "${work}/${target}" "${work}/tree-${target}"
  local status=0
  LOCPATH="${work}/tree-${target}" "${build}/fuzz/${target}" -max_total_time="${seconds}" -print_final_stats=1 \
    -max_len=4096 -timeout=10 -rss_limit_mb=2048 "${work}/${target}" "fuzz/corpus/${target}" \
    >"${work}/${target}.out" 2>"${work}/${target}.log" || status=$?
  echo "${status}" >"${work}/${target}.status"
}

echo "--- ${#targets[@]} targets, ${seconds} s each, ${jobs} at a time"
running=0
for target in "${targets[@]}"; do
  if (( running >= jobs )); then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "${target}" &
  running=$((running + 1))
done
wait

failed=()
for target in "${targets[@]}"; do
  if [[ "$(cat "${work}/${target}.status" 2>/dev/null || echo none)" != 0 ]]; then
    failed+=("${target}")
    echo "--- ${target} failed; the end of its log:"
    tail -50 "${work}/${target}.log"
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "${work}/${target}.log" | sed "s/^/${target} /" || true
done
if (( ${#failed[@]} > 0 )); then
  echo "fuzzers failed: ${failed[*]}"
  exit 1
fi
