#!/usr/bin/env bash
# Unmodified programs on libcorvidiconv-posix through LD_PRELOAD, against
# the same programs on glibc's iconv: git re-encoding a UTF-8 commit
# message to ISO-8859-15, and PHP's iconv() with a plain pair, //TRANSLIT
# and a character the target lacks (PHP's iconv module needs one more step,
# below). LD_DEBUG=bindings shows that the programs' iconv symbols were
# bound to this library, so that the comparison cannot pass on glibc's own
# iconv.
#
#   real_programs.sh LIBRARY LOCALE_DIR      (exit 77: a program is missing)
set -euo pipefail
# Absolute: git -C changes directory before it converts.
library=$(realpath "$1")
locale_dir=$(realpath "$2")

for program in git php; do
  if ! command -v "${program}" >/dev/null; then
    echo "SKIP: ${program} is not installed (.ci/install-packages.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT
failures=0

# ours NAME COMMAND...: runs the command on the preloaded library, writing
# its output to ${work}/NAME.ours and the bindings to ${work}/NAME.bindings.
ours() {
  local name=$1
  shift
  LOCPATH=${locale_dir} LD_PRELOAD=${library} LD_DEBUG=bindings LD_DEBUG_OUTPUT=${work}/${name}.bindings \
    "$@" >"${work}/${name}.ours" 2>"${work}/${name}.ours-stderr" || true
}
glibc() {
  local name=$1
  shift
  "$@" >"${work}/${name}.glibc" 2>"${work}/${name}.glibc-stderr" || true
}

# compare NAME CALLER: same bytes, and CALLER's iconv calls (the program,
# or the module of the program that converts) bound here.
compare() {
  local name=$1 program=$2
  if ! cmp -s "${work}/${name}.glibc" "${work}/${name}.ours"; then
    echo "FAIL ${name}: output differs from glibc's"
    echo "  glibc: $(od -An -c "${work}/${name}.glibc" | tr -s ' ' | head -c 300)"
    echo "  ours:  $(od -An -c "${work}/${name}.ours" | tr -s ' ' | head -c 300)"
    failures=$((failures + 1))
    return
  fi
  local symbol
  for symbol in iconv_open iconv iconv_close; do
    if ! grep -qhE "binding file [^ ]*${program}[^ ]* .* to [^ ]*libcorvidiconv-posix\.so[^ ]* .*symbol \`${symbol}'" "${work}/${name}".bindings.*; then
      echo "FAIL ${name}: ${program}'s ${symbol} was not bound to libcorvidiconv-posix"
      grep -h "symbol .iconv" "${work}/${name}".bindings.* | head -5 || true
      failures=$((failures + 1))
      return
    fi
  done
  echo "ok ${name}: $(head -c 80 "${work}/${name}.ours" | tr '\n' ' ')"
}

# git: a commit whose UTF-8 message holds the euro sign and accents, shown
# in ISO-8859-15 (which has both).
repo=${work}/repo
git init -q "${repo}"
git -C "${repo}" -c user.name=Tester -c user.email=tester@example.invalid commit -q --allow-empty \
  -m "$(printf 'Caf\xc3\xa9 \xe2\x82\xac na\xc3\xafve')"
for command in log show; do
  glibc "git-${command}" git -C "${repo}" "${command}" -s --encoding=ISO-8859-15 --format=%B -1
  ours "git-${command}" git -C "${repo}" "${command}" -s --encoding=ISO-8859-15 --format=%B -1
  compare "git-${command}" git
done

# PHP: a plain pair, transliteration (characters that glibc spells the same
# in every locale), and a character ISO-8859-1 lacks: false and a notice.
php_code='
if (!function_exists("iconv")) { exit("PHP without its iconv module\n"); }
$results = [
  bin2hex(iconv("UTF-8", "ISO-8859-1", "caf\u{e9} na\u{ef}ve")),
  iconv("UTF-8", "ASCII//TRANSLIT", "\u{20ac} \u{df} \u{201c}q\u{201d}"),
  var_export(@iconv("UTF-8", "ISO-8859-1", "1 \u{20ac}"), true),
  error_get_last()["message"] ?? "no error",
];
echo implode("\n", $results), "\n";'
glibc php php -r "${php_code}"
ours php php -r "${php_code}"
# PHP 8.2 loads its modules with RTLD_DEEPBIND, which puts a module's own
# dependencies (libc) ahead of every preloaded library, so LD_PRELOAD alone
# does not reach PHP's iconv(). Then the module is run from a copy that
# names this library as its first dependency (patchelf --add-needed), the
# preload kept: PHP itself and its iconv code stay as they are.
if grep -qhE "binding file [^ ]*/iconv\.so .* to [^ ]*libc\.so[^ ]* .*symbol .iconv_open." "${work}"/php.bindings.*; then
  module="$(php -r 'echo ini_get("extension_dir");')/iconv.so"
  if ! command -v patchelf >/dev/null || [[ ! -f ${module} ]]; then
    echo "SKIP php: PHP's iconv module binds to glibc (RTLD_DEEPBIND) and patchelf or ${module} is missing"
  else
    cp "${module}" "${work}/iconv.so"
    patchelf --add-needed "${library}" "${work}/iconv.so"
    rm -f "${work}"/php.bindings.*
    glibc php php -n -d "extension=${module}" -r "${php_code}"
    ours php php -n -d "extension=${work}/iconv.so" -r "${php_code}"
    compare php "${work}/iconv\.so"
  fi
else
  compare php "php[^ ]*/iconv"
fi

if [[ ${failures} -gt 0 ]]; then
  echo "${failures} of the real-program checks failed"
  exit 1
fi
echo "every real-program check passed"
