#!/usr/bin/env bash
# Builds corvid iconv (library, tool, bundled locale data and tests) and
# converts the two sample texts in data/sample/ with corvid-iconv:
#   CP1252 to UTF-8: the single-byte module converts it in one pass;
#   ISO8859-1 to ISO8859-15: one 288-byte table, shown converted to UTF-8.
# Without LOCPATH, the tool of the build tree uses the build's locale data.
#
#   ./run-sample.sh [BUILD_DIR]      (default: build)
set -euo pipefail
cd "$(dirname "$0")"
build=${1:-build}

.ci/install-packages.sh

if [[ ! -f $build/CMakeCache.txt ]]; then
  generator=()
  if [[ -z ${CMAKE_GENERATOR:-} ]] && command -v ninja >/dev/null; then
    generator=(-G Ninja)
  fi
  cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 4)" >/dev/null

tool=$build/tools/corvid-iconv/corvid-iconv
echo "== data/sample/sample-cp1252.txt, CP1252 -> UTF-8"
"$tool" -f CP1252 -t UTF-8 data/sample/sample-cp1252.txt
echo "== data/sample/sample-latin1.txt, ISO8859-1 -> ISO8859-15 (shown as UTF-8)"
"$tool" -f ISO8859-1 -t ISO8859-15 data/sample/sample-latin1.txt | "$tool" -f ISO8859-15 -t UTF-8
