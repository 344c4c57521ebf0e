#!/usr/bin/env bash
# Directory walk cost: `quorix -B` over a directory of 1,000,000 entries, both
# outputs to /dev/null.
#   speed:  against the tree of commit 4a4f387 (two positioned reads and an
#           unbuffered line per entry), built in a temporary worktree unless a
#           baseline binary is given: at least 5 times faster, same output bytes
#   linear: 1,000,000 entries against 100,000: a ratio of at most 12
# Usage: bench/dir_bench.sh [BUILD_DIR [BASELINE_QUORIX]]  (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/lib.sh"
build=${1:-$root/build/release}
baseline=${2:-}
if [ ! -x "$build/quorix" ] || [ ! -x "$build/mkopus" ]; then
    cmake --preset release -S "$root" >/dev/null
    cmake --build --preset release >/dev/null
fi
build=$(cd "$build" && pwd) # the runs may take place in another directory
work=$(mktemp -d)
cleanup() {
    if [ -d "$work/base-tree" ]; then git -C "$root" worktree remove --force "$work/base-tree"; fi
    rm -rf "$work"
}
trap cleanup EXIT
if [ -z "$baseline" ]; then
    git -C "$root" worktree add --detach "$work/base-tree" 4a4f387 >/dev/null 2>&1 ||
        { echo "dir_bench: no git tree of 4a4f387 here; give a baseline binary" >&2; exit 1; }
    cmake -S "$work/base-tree" -B "$work/base-build" -DCMAKE_BUILD_TYPE=Release \
        -DQUORIX_TESTS=OFF >/dev/null
    cmake --build "$work/base-build" --target quorix -j 8 >/dev/null
    baseline=$work/base-build/quorix
fi
baseline=$(cd "$(dirname "$baseline")" && pwd)/$(basename "$baseline")
quorix=$build/quorix
"$build/mkopus" bigdir 100000 "$work/small.0"
"$build/mkopus" bigdir 1000000 "$work/large.0"

# The same bytes on both streams as the starting tree's.
"$quorix" -B "$work/large.0" >"$work/new.out" 2>"$work/new.err"
"$baseline" -B "$work/large.0" >"$work/base.out" 2>"$work/base.err"
cmp -s "$work/new.out" "$work/base.out" && cmp -s "$work/new.err" "$work/base.err" ||
    { echo "dir_bench: -B output differs from the baseline's" >&2; exit 1; }

pair /dev/null - -- "$baseline" -B "$work/large.0" -- "$quorix" -B "$work/large.0"
printf 'dir_bench: -B of 1000000 entries: baseline %.3f s, now %.3f s, %.2f times faster (target >= 5: %s)\n' \
    "$pair_a" "$pair_b" "$pair_ratio" "$(verdict "$pair_ratio" ge 5)"
pair /dev/null - -- "$quorix" -B "$work/large.0" -- "$quorix" -B "$work/small.0"
printf 'dir_bench: -B of 1000000 entries %.3f s, of 100000 %.3f s, ratio %.2f (linear, target <= 12: %s)\n' \
    "$pair_a" "$pair_b" "$pair_ratio" "$(verdict "$pair_ratio" le 12)"
printf 'dir_bench: peak memory of -B over 1000000 entries %s MiB (baseline %s MiB)\n' \
    "$(peak_mib "$quorix" -B "$work/large.0")" "$(peak_mib "$baseline" -B "$work/large.0")"
