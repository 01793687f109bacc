#!/usr/bin/env bash
# The Windows cross build's tools: the 32-bit mingw-w64 compiler (posix
# thread model; its winpthread is linked statically, so the binaries need no
# runtime DLL) and Wine to run the tests. .ci/run has already added the i386
# architecture and run apt-get update.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends \
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386 >/dev/null
