#!/usr/bin/env bash
# Database line cost: `quorix -D` over 10,000 small solar measurements in one run,
# against `cat` of the same files in one run, standard output to /dev/null:
#   standard error to /dev/null:                 at most 1.6 times the time of cat
#   the same with a cold page cache (every file
#   evicted before every run of either side):    at most 1.6 times
#   standard error to a file (2>log):            at most 1.8 times
#   standard error to a terminal (a pty):        a figure: cat writes nothing there,
#                                                so the ratio is the short listing's
#                                                cost on a terminal
# and per file no more system calls than the lines the run writes plus ten.
# Usage: bench/db_bench.sh [BUILD_DIR]  (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/lib.sh"
build=${1:-$root/build/release}
bench_build "$build"
quorix=$build/quorix
n=10000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/mkopus" dbset "$n" "$work"
cd "$work"
files=(m*.0)
[ "${#files[@]}" -eq "$n" ]
site=(-n40 -w105 -e1600)

pair /dev/null - -- "$quorix" "${site[@]}" -D "${files[@]}" -- cat "${files[@]}"
printf 'db_bench: %d files, both outputs to /dev/null: quorix -D %.3f s, cat %.3f s, ratio %.2f (spread %s; target <= 1.6: %s)\n' \
    "$n" "$pair_a" "$pair_b" "$pair_ratio" "$pair_spread" "$(verdict "$pair_ratio" le 1.6)"
cold() { evict "${files[@]}"; }
pair_prepare=cold
pair /dev/null - -- "$quorix" "${site[@]}" -D "${files[@]}" -- cat "${files[@]}"
pair_prepare=
printf 'db_bench: %d files, both outputs to /dev/null, cold cache: quorix -D %.3f s, cat %.3f s, ratio %.2f (spread %s; target <= 1.6: %s)\n' \
    "$n" "$pair_a" "$pair_b" "$pair_ratio" "$pair_spread" "$(verdict "$pair_ratio" le 1.6)"
pair /dev/null "$work/err.log" -- "$quorix" "${site[@]}" -D "${files[@]}" -- cat "${files[@]}"
printf 'db_bench: %d files, standard error to a file: quorix -D %.3f s, cat %.3f s, ratio %.2f (spread %s; target <= 1.8: %s)\n' \
    "$n" "$pair_a" "$pair_b" "$pair_ratio" "$pair_spread" "$(verdict "$pair_ratio" le 1.8)"
pair /dev/null - -- in_pty "$quorix" "${site[@]}" -D "${files[@]}" -- in_pty cat "${files[@]}"
printf 'db_bench: %d files, standard error to a terminal: quorix -D %.3f s, cat %.3f s, ratio %.2f (spread %s; a figure, no target)\n' \
    "$n" "$pair_a" "$pair_b" "$pair_ratio" "$pair_spread"
printf 'db_bench: peak memory of quorix -D %s MiB, of cat %s MiB\n' \
    "$(peak_mib "$quorix" "${site[@]}" -D "${files[@]}")" "$(peak_mib cat "${files[@]}")"

# Lines written per file, counted on a run into files.
"$quorix" "${site[@]}" -D "${files[@]}" >"$work/db.out" 2>"$work/db.err"
out_lines=$(wc -l <"$work/db.out")
err_lines=$(wc -l <"$work/db.err")
[ "$out_lines" -eq "$n" ]

if command -v strace >/dev/null; then
    strace -c -f -o "$work/strace.txt" "$quorix" "${site[@]}" -D "${files[@]}" >/dev/null 2>"$work/err.log"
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
