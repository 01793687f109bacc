#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests, the fuzzers, the
# benchmark and the Windows cross build need. Does nothing when they are all
# there already; otherwise needs root (or sudo) and runs apt-get update once.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ clang libclang-rt-14-dev googletest zlib1g-dev locales
          libicu-dev libbenchmark-dev binutils strace pkg-config git php-cli patchelf
          g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "${package}" 2>/dev/null | grep -q "install ok installed" || missing+=("${package}")
done
if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

sudo=""
if [[ $(id -u) -ne 0 ]]; then
  sudo=sudo
fi
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
${sudo} dpkg --add-architecture i386
${sudo} apt-get update -qq
${sudo} apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
