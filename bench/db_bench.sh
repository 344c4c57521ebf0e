#!/usr/bin/env bash
# Database line cost: `quorix -D` over 10,000 small solar measurements in one run,
# against `cat` of the same files in one run, both with all output to /dev/null.
# Targets: at most 3 times the time of cat, and per file no more system calls
# than the lines the run writes (the short listing on standard error and the
# database line) plus ten. Usage: bench/db_bench.sh [BUILD_DIR] (default
# build/release). Times are the best of five runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
if [ ! -x "$build/quorix" ] || [ ! -x "$build/mkopus" ]; then
    cmake --preset release -S "$root" >/dev/null
    cmake --build --preset release >/dev/null
fi
quorix=$build/quorix
n=10000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/mkopus" dbset "$n" "$work"
cd "$work"
files=(m*.0)
[ "${#files[@]}" -eq "$n" ]
site=(-n40 -w105 -e1600)

seconds() { # best of five runs of "$@", both outputs to /dev/null
    local best="" t0 t1 t i
    for i in 1 2 3 4 5; do
        t0=$(date +%s.%N)
        "$@" >/dev/null 2>&1 || true
        t1=$(date +%s.%N)
        t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')
        best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
    done
    printf '%s' "$best"
}

cat_s=$(seconds cat "${files[@]}")
db_s=$(seconds "$quorix" "${site[@]}" -D "${files[@]}")

# Lines written per file, counted on a run into files.
"$quorix" "${site[@]}" -D "${files[@]}" >"$work/db.out" 2>"$work/db.err"
out_lines=$(wc -l <"$work/db.out")
err_lines=$(wc -l <"$work/db.err")
[ "$out_lines" -eq "$n" ]

printf 'db_bench: %d files, cat %.3f s, quorix -D %.3f s, ratio %.2f (target <= 3)\n' \
    "$n" "$cat_s" "$db_s" "$(awk -v a="$cat_s" -v b="$db_s" 'BEGIN { printf "%.6f", b / a }')"

if command -v strace >/dev/null; then
    strace -c -f -o "$work/strace.txt" "$quorix" "${site[@]}" -D "${files[@]}" >/dev/null 2>&1
    calls=$(awk '$NF == "total" { print $4 }' "$work/strace.txt")
    awk -v c="$calls" -v n="$n" -v o="$out_lines" -v e="$err_lines" 'BEGIN {
        lines = (o + e) / n
        printf "db_bench: %.2f system calls per file, %.2f lines written per file (target <= %.2f)\n",
            c / n, lines, lines + 10 }'
    sort -k4 -n -r "$work/strace.txt" | awk 'NF >= 5 && $NF != "total" && $1 ~ /^[0-9.]+$/' |
        head -8 | awk -v n="$n" '{ printf "    %-12s %8.2f per file\n", $NF, $4 / n }'
else
    echo "db_bench: strace not found, system calls not counted"
fi
