#!/usr/bin/env bash
# The cost of a day of slices: `quorix -J --slices` against `quorix -J` over the
# same slice files (without --stats, at most 1.5 times), and `-J --slices
# --stats` besides; both outputs to /dev/null.
#   sample day  the 19 slices of ../shared/slice-samples/041222.1/scan
#   long day    SETS copies of that set (default 50), renumbered on through the
#               day as symbolic links, .info files with them
# Usage: bench/slices_bench.sh [BUILD_DIR] [SLICE_DAY_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/lib.sh"
build=${1:-$root/build/release}
day=${2:-$root/../shared/slice-samples/041222.1/scan}
sets=${SETS:-50}
if [ ! -d "$day" ]; then
    echo "slices_bench: no slice day at $day, nothing measured"
    exit 0
fi
bench_build "$build"
quorix=$build/quorix
day=$(cd "$day" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The slices do not load as measurements (no block 40): -J ends with 4 on them.
as_checked() {
    "$@" || true
}

measure() {
    local what=$1
    shift
    pair /dev/null /dev/null -- as_checked "$quorix" -J --slices "$@" -- \
        as_checked "$quorix" -J "$@"
    printf '%-11s -J --slices %.4f s  -J %.4f s  ratio %.2f (%s; bound 1.5)\n' \
        "$what" "$pair_a" "$pair_b" "$pair_ratio" "$pair_spread"
    pair /dev/null /dev/null -- as_checked "$quorix" -J --slices --stats "$@" -- \
        as_checked "$quorix" -J --stats "$@"
    printf '%-11s with --stats %.4f s  -J --stats %.4f s  ratio %.2f (%s)\n' \
        "$what" "$pair_a" "$pair_b" "$pair_ratio" "$pair_spread"
}

cd "$day"
measure "sample day" b*.0

mkdir -p "$work/041222.1/scan"
cd "$work/041222.1/scan"
for ((s = 0; s < sets; s++)); do
    first=$((100000 + 19 * s))
    for ((i = 0; i < 19; i++)); do
        ln -s "$day/b$((385734 + i)).0" "b$((first + i)).0"
    done
    ln -s "$day/b385734.0.info" "b$first.0.info"
    ln -s "$day/b385734.1.info" "b$first.1.info"
done
lines=$("$quorix" -J --slices b*.0 | wc -l)
[ "$lines" -eq $((2 * sets)) ] || { echo "slices_bench: $lines lines, not $((2 * sets))" >&2; exit 1; }
measure "long day" b*.0
