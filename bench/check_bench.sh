#!/usr/bin/env bash
# Cost of -J --check:
#   structure  -J --check=structure against -J over 10,000 EM27/SUN files (hard
#              links to a copy of a real one, which gives each run the same bytes
#              through 10,000 names), both streams to /dev/null: at most 1.3
#   values     -J --check against -J --stats on each real EM27/SUN sample, one
#              file a run: at most 1.05 (the values are read and computed once);
#              and -J --check --stats against -J --stats, a figure
# Usage: bench/check_bench.sh [BUILD_DIR] [SAMPLES_DIR]
#   (default build/release and ../shared/opus-samples/tum-esm-utils; nothing is
#   measured without the samples)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/lib.sh"
build=${1:-$root/build/release}
samples=${2:-$root/../shared/opus-samples/tum-esm-utils}
sample=$samples/so20170608.ifg.000
if [ ! -f "$sample" ]; then
    echo "check_bench: no sample $sample, nothing measured"
    exit 0
fi
bench_build "$build"
quorix=$build/quorix

# Files that do not load end with their -J result, with and without --check.
as_checked() {
    "$@" || true
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/day"
cp "$sample" "$work/day/f00000.0"
for ((i = 1; i < 10000; i++)); do
    ln "$work/day/f00000.0" "$(printf '%s/day/f%05d.0' "$work" "$i")"
done
cd "$work/day"
ls >"$work/names"
pair /dev/null /dev/null -- as_checked "$quorix" -SKPK -J --check=structure "--files-from=$work/names" \
    -- as_checked "$quorix" -SKPK -J "--files-from=$work/names"
printf 'check_bench: 10,000 files: -J --check=structure %.3f s, -J %.3f s, ratio %.3f (%s; target <= 1.3: %s)\n' \
    "$pair_a" "$pair_b" "$pair_ratio" "$pair_spread" "$(verdict "$pair_ratio" le 1.3)"
cd "$root"

worst=0
for file in "$samples"/*; do
    [ -f "$file" ] || continue
    name=$(basename "$file")
    pair /dev/null /dev/null -- as_checked "$quorix" -SKPK -J --check "$file" \
        -- as_checked "$quorix" -SKPK -J --stats "$file"
    worst=$(awk -v w="$worst" -v r="$pair_ratio" 'BEGIN { print (r > w ? r : w) }')
    check_ratio=$pair_ratio check_spread=$pair_spread check_a=$pair_a stats_b=$pair_b
    pair /dev/null /dev/null -- as_checked "$quorix" -SKPK -J --check --stats "$file" \
        -- as_checked "$quorix" -SKPK -J --stats "$file"
    printf 'check_bench: %s: -J --check %.4f s, -J --stats %.4f s, ratio %.3f (%s); --check --stats against --stats %.3f (%s)\n' \
        "$name" "$check_a" "$stats_b" "$check_ratio" "$check_spread" "$pair_ratio" "$pair_spread"
done
printf 'check_bench: the most --check costs against --stats: %s (target <= 1.05: %s)\n' \
    "$worst" "$(verdict "$worst" le 1.05)"
