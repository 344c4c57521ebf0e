#!/usr/bin/env bash
# Directory walk cost: `quorix -B` over files of 100,000 and 1,000,000 directory
# entries. The walk must grow linearly: the ratio of the two times should be
# about 10. Usage: bench/dir_bench.sh [BUILD_DIR]  (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
if [ ! -x "$build/quorix" ]; then
    cmake --preset release -S "$root" >/dev/null
    cmake --build --preset release >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/mkopus" bigdir 100000 "$work/small.0"
"$build/mkopus" bigdir 1000000 "$work/large.0"

seconds() { # seconds of one run of "$@" with both outputs to /dev/null
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }'
}
small=$(seconds "$build/quorix" -B "$work/small.0")
large=$(seconds "$build/quorix" -B "$work/large.0")
printf 'dir_bench: -B of 100000 entries %.3f s, of 1000000 entries %.3f s, ratio %.2f (linear: about 10)\n' \
    "$small" "$large" "$(awk -v a="$small" -v b="$large" 'BEGIN { printf "%.6f", b / a }')"
