#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each one for a bounded time from its
# seed corpus. Any crash, leak or broken invariant fails the run.
#
#   CORVID_FUZZ_SECONDS=600 tests/run-fuzzers.sh     # fuzz longer
#   build-fuzz/fuzz/fuzz_open -help=1                # libFuzzer's own options
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${CORVID_FUZZ_SECONDS:-60}
build=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVID_FUZZERS=ON -DCORVID_SANITIZERS=address,undefined -DCORVID_BUILD_TESTS=OFF >/dev/null
cmake --build "${build}" -j "$(nproc)" --target fuzz_alias_list fuzz_ucs_aliases fuzz_table_conversion fuzz_open fuzz_unicode fuzz_multibyte

work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT
for target in fuzz_alias_list fuzz_ucs_aliases fuzz_table_conversion fuzz_open fuzz_unicode fuzz_multibyte; do
  mkdir -p "${work}/${target}" "${work}/tree-${target}"
  echo "--- ${target}: ${seconds} s"
  LOCPATH="${work}/tree-${target}" "${build}/fuzz/${target}" -max_total_time="${seconds}" -print_final_stats=1 \
    -max_len=4096 -timeout=10 -rss_limit_mb=2048 "${work}/${target}" "fuzz/corpus/${target}" 2>"${work}/${target}.log" || {
    tail -50 "${work}/${target}.log"
    echo "${target} failed"
    exit 1
  }
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "${work}/${target}.log" | sed "s/^/${target} /"
done
