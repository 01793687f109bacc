#!/usr/bin/env bash
# Counts the system calls of one open and close per case with strace -c -f:
# the first open of a process (1 open minus none) and one open in the steady
# state ((101 opens minus 1) / 100).
#
#   tools/open-cost/count-syscalls.sh BUILD_DIR/tools/open-cost/corvid_open_cost
set -euo pipefail
program=${1:?usage: count-syscalls.sh PATH/TO/corvid_open_cost}
command -v strace >/dev/null || { echo "strace is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$program" --make-trees "$work/trees"

# calls per syscall name of one traced run, as "name count" lines
count() { # case locpath opens
    local out="$work/trace.$1.$3"
    if [[ -n $2 ]]; then
        LOCPATH=$2 strace -c -f -o "$out" "$program" --opens "$1" "$3" >/dev/null
    else
        env -u LOCPATH strace -c -f -o "$out" "$program" --opens "$1" "$3" >/dev/null
    fi
    # columns: % time, seconds, usecs/call, calls, [errors,] syscall
    awk '$1 ~ /^[0-9.]+$/ && $NF != "total" { print $NF, $4 }' "$out" | sort
}

for case in table table-list table-bundled-list module glibc; do
    locpath=
    [[ $case != glibc ]] && locpath=$work/trees/$case
    [[ $case == table-bundled-list && ! -e $locpath/iconv/iconv.lst ]] && continue
    count "$case" "$locpath" 0 >"$work/none"
    count "$case" "$locpath" 1 >"$work/one"
    count "$case" "$locpath" 101 >"$work/many"
    echo "== $case: system calls of the first open, and per open in the steady state"
    join -a1 -a2 -e0 -o 0,1.2,2.2 "$work/none" "$work/one" | join -a1 -a2 -e0 -o 0,1.2,1.3,2.2 - "$work/many" |
        awk '{ first = $3 - $2; steady = ($4 - $3) / 100
               if (first != 0 || steady != 0) { printf "  %-18s %6d %8.2f\n", $1, first, steady
                                                 tf += first; ts += steady } }
             END { printf "  %-18s %6d %8.2f\n", "total", tf, ts }'
done
