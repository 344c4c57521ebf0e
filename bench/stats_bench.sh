#!/usr/bin/env bash
# Interferogram statistics cost: on each real EM27/SUN sample file (the
# tum-esm-utils folder of the real samples), one file per run, both outputs to
# /dev/null, `quorix -J --stats` against `quorix -J`, for this build (after) and
# for the tree of commit 2a2d281 (before the faster smoothing),
# built in a temporary worktree unless a baseline binary is given:
#   check     both builds end alike and give the same -J --stats line, byte for byte
#   per file  the times of each pair and their ratio (a figure)
#   per point the time --stats adds, over the points of the file's interferogram
#             blocks, before and after: after at most 20 ns (linear in the points)
# Usage: bench/stats_bench.sh [BUILD_DIR [SAMPLES_DIR [BASELINE_QUORIX]]]
#   (default build/release and ../shared/opus-samples/tum-esm-utils)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/lib.sh"
build=${1:-$root/build/release}
samples=${2:-$root/../shared/opus-samples/tum-esm-utils}
if [ ! -d "$samples" ]; then
    echo "stats_bench: no sample folder $samples, nothing measured"
    exit 0
fi
bench_build "$build"
baseline_setup 2a2d281 "${3:-}"
quorix=$build/quorix

# The points whose statistics a line gives: the NPT of every block with scans.
points_of() {
    python3 -c 'import json, sys
line = json.loads(sys.stdin.readline())
print(sum(b["npt"] for b in line["stats"] if "scans" in b))'
}

# Several sample files do not load (no spectrum, a broken directory): their -J
# result is not 0, the same with and without --stats and in both builds, which
# is checked first; the timed runs then take that status as the run's own.
as_checked() {
    "$@" || true
}

# added BIN FILE POINTS: pairs BIN -J --stats FILE with BIN -J FILE and sets
# added_ns to what --stats adds per point, added_line to the figures.
added() {
    pair /dev/null /dev/null -- as_checked "$1" -J --stats "$2" -- as_checked "$1" -J "$2"
    added_ns=$(awk -v a="$pair_a" -v b="$pair_b" -v p="$3" 'BEGIN { printf "%.1f", (a - b) * 1e9 / p }')
    added_line=$(printf -- '-J --stats %.4f s, -J %.4f s, ratio %.2f (%s), %s ns per point' \
        "$pair_a" "$pair_b" "$pair_ratio" "$pair_spread" "$added_ns")
}

worst=0
worst_before=0
for file in "$samples"/*; do
    [ -f "$file" ] || continue
    name=$(basename "$file")
    statuses=()
    for side in after before; do
        bin=$quorix
        [ "$side" = after ] || bin=$baseline
        status=0
        "$bin" -J "$file" >/dev/null 2>&1 || status=$?
        statuses+=("$status")
        status=0
        "$bin" -J --stats "$file" >"$work/$name.$side" 2>/dev/null || status=$?
        statuses+=("$status")
    done
    if [ "$(printf '%s\n' "${statuses[@]}" | sort -u | wc -l)" -ne 1 ]; then
        echo "stats_bench: $name: -J and -J --stats end with ${statuses[*]:0:2} after, ${statuses[*]:2} before" >&2
        exit 1
    fi
    if ! cmp -s "$work/$name.after" "$work/$name.before"; then
        echo "stats_bench: $name: the -J --stats line differs from the baseline's" >&2
        exit 1
    fi
    line=$(cat "$work/$name.after")
    points=$(printf '%s\n' "$line" | points_of)
    if [ "$points" -eq 0 ]; then
        printf 'stats_bench: %s: no interferogram\n' "$name"
        continue
    fi
    added "$baseline" "$file" "$points"
    before_ns=$added_ns
    printf 'stats_bench: %s, %d points, before: %s\n' "$name" "$points" "$added_line"
    added "$quorix" "$file" "$points"
    printf 'stats_bench: %s, %d points, after:  %s\n' "$name" "$points" "$added_line"
    worst=$(awk -v w="$worst" -v n="$added_ns" 'BEGIN { print (n > w ? n : w) }')
    worst_before=$(awk -v w="$worst_before" -v n="$before_ns" 'BEGIN { print (n > w ? n : w) }')
done
printf 'stats_bench: the most that --stats adds per point: before %s ns, after %s ns (target <= 20: %s)\n' \
    "$worst_before" "$worst" "$(verdict "$worst" le 20)"
