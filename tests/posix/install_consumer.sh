#!/usr/bin/env bash
# Installs the library with its POSIX component into a fresh prefix and
# builds a program against it as a user would: glibc's <iconv.h>, the
# flags of pkg-config corvidiconv-posix. The installed POSIX library finds
# libcorvidiconv.so beside itself, and the program's iconv calls are bound
# to the installed library.
#
#   install_consumer.sh CMAKE BUILD_DIR WORK_DIR C_COMPILER LOCALE_DIR
set -euo pipefail
cmake_command=$1 build_dir=$2 work=$3 c_compiler=$4 locale_dir=$5

fail() { echo "posix install_consumer: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
for component in corvidiconv_runtime corvidiconv_posix corvidiconv_development; do
  "$cmake_command" --install "$build_dir" --prefix "$prefix" --component "$component" >/dev/null
done
pc_file=$(find "$prefix" -name corvidiconv-posix.pc -print -quit)
[[ -n $pc_file ]] || fail "corvidiconv-posix.pc missing"
libdir=$(dirname "$(dirname "$pc_file")")

cat >"$work/consumer.c" <<'PROGRAM'
#include <iconv.h>
#include <stdio.h>
#include <string.h>

int main(void) {
    iconv_t cd = iconv_open("ASCII//TRANSLIT", "UTF-8");
    if (cd == (iconv_t)-1) {
        perror("iconv_open");
        return 1;
    }
    char input[] = "Caf\xc3\xa9 \xe2\x82\xac";
    char output[32];
    char *in = input, *out = output;
    size_t inLeft = strlen(input), outLeft = sizeof output;
    size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
    printf("%.*s %d\n", (int)(out - output), output, (int)result);
    return iconv_close(cd);
}
PROGRAM
export PKG_CONFIG_PATH=$(dirname "$pc_file")
# shellcheck disable=SC2046 # the flags are meant to split
"$c_compiler" -o "$work/consumer" "$work/consumer.c" $(pkg-config --libs corvidiconv-posix) "-Wl,-rpath,$libdir"
output=$(env LOCPATH="$locale_dir" LD_DEBUG=bindings LD_DEBUG_OUTPUT="$work/bindings" "$work/consumer") ||
  fail "the consumer failed: $output"
[[ $output == "Cafe EUR 2" ]] || fail "the consumer printed '$output', expected 'Cafe EUR 2'"
grep -qhE "binding file [^ ]*consumer .* to $prefix/lib[^ ]*/libcorvidiconv-posix\.so[^ ]* .*symbol .iconv_open." \
  "$work"/bindings.* || fail "iconv_open was not bound to the installed libcorvidiconv-posix"
echo "posix install_consumer: all checks passed"
