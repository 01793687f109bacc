#!/usr/bin/env bash
# Installs the build into a fresh prefix and uses it from outside: a CMake
# project through find_package(corvidiconv), a C file compiled with the
# flags pkg-config gives, and the installed corvid-iconv.
#
#   install_consumer.sh CMAKE BUILD_DIR CONSUMER_SOURCE WORK_DIR C_COMPILER GENERATOR VERSION [SANITIZERS]
set -euo pipefail
cmake_command=$1 build_dir=$2 consumer_source=$3 work=$4 c_compiler=$5 generator=$6 version=$7
sanitizers=${8:-}

fail() { echo "install_consumer: $*" >&2; exit 1; }
expect_output() { # expect_output EXPECTED COMMAND...
  local expected=$1 actual
  shift
  actual=$("$@") || fail "'$*' exited with $?"
  [[ "$actual" == "$expected" ]] || fail "'$*' printed '$actual', expected '$expected'"
}

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
# Only the library's own components: nothing lands outside the prefix.
for component in corvidiconv_runtime corvidiconv_development; do
  "$cmake_command" --install "$build_dir" --prefix "$prefix" --component "$component" >/dev/null
done
[[ -f $prefix/include/corvid/iconv.h && -f $prefix/include/corvid/converter.h ]] || fail "headers missing"
[[ -x $prefix/bin/corvid-iconv ]] || fail "tool missing"
pc_file=$(find "$prefix" -name corvidiconv.pc -print -quit)
[[ -n $pc_file ]] || fail "corvidiconv.pc missing"
libdir=$(dirname "$(dirname "$pc_file")")

# One table: lower -> upper upper-cases ASCII letters (288 bytes: type "s",
# 31 bytes that a type "s" table never reads, the 256-byte map).
locale=$work/locale
mkdir -p "$locale/iconvTab"
{
  printf 's'
  head -c 31 /dev/zero
  for ((byte = 0; byte < 256; byte++)); do
    mapped=$byte
    ((byte >= 97 && byte <= 122)) && mapped=$((byte - 32))
    printf "\\$(printf '%03o' "$mapped")"
  done
} >"$locale/iconvTab/LOWER_UPPER"
[[ $(wc -c <"$locale/iconvTab/LOWER_UPPER") -eq 288 ]] || fail "the table is not 288 bytes"

flags=""
[[ -n $sanitizers ]] && flags="-fsanitize=$sanitizers -fno-omit-frame-pointer"

"$cmake_command" -S "$consumer_source" -B "$work/cmake-consumer" -G "$generator" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER="$c_compiler" -DCMAKE_C_FLAGS="$flags" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
"$cmake_command" --build "$work/cmake-consumer" >/dev/null
expect_output "HELLO, WORLD" env LOCPATH="$locale" "$work/cmake-consumer/consumer" upper lower "hello, world"

export PKG_CONFIG_PATH=$(dirname "$pc_file")
expect_output "$version" pkg-config --modversion corvidiconv
# shellcheck disable=SC2046,SC2086 # the flags are meant to split
"$c_compiler" $flags -o "$work/pkg-config-consumer" "$consumer_source/consumer.c" $(pkg-config --cflags --libs corvidiconv)
expect_output "PKG-CONFIG" env LOCPATH="$locale" LD_LIBRARY_PATH="$libdir" "$work/pkg-config-consumer" upper lower \
  "pkg-config"

tool=$prefix/bin/corvid-iconv
expect_output "corvid-iconv (corvid iconv) $version" "$tool" --version
expect_output "INSTALLED" env LOCPATH="$locale" "$tool" -f lower -t upper <<<"installed"
# An installed tool does not fall back to the build tree's locale data.
explained=$(env -u LOCPATH "$tool" --explain -f lower -t upper || true)
[[ $explained == *$'\nsearch path: LOCPATH not set: only the default directory '* ]] ||
  fail "the installed tool did not search the default directory alone: $explained"
echo "install_consumer: all checks passed"
