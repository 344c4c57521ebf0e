#!/usr/bin/env bash
# Several files at once (--jobs): paired runs, medians, outputs to /dev/null.
#   stats   -J --stats over 2,000 EM27/SUN-size files (names of the real EM27/SUN
#           samples of tum-esm-utils, repeated), --jobs=0 against --jobs=1: the
#           speed-up at least 0.7 times the cores, up to 15
#   small   -J over 10,000 small solar measurements, --jobs=8 against --jobs=1:
#           at least 4 times as fast
#   memory  the peak resident set of --jobs=8 -J over a --files-from list of
#           1,000,000 names (the small files, over and over) within 2 times the
#           one over 1,000: outputs wait for their turn in a bounded window
# The figures depend on how busy the machine is: a shared machine gives less.
# Usage: bench/jobs_bench.sh [BUILD_DIR] [SAMPLES_DIR]
#   (default build/release and ../shared/opus-samples/tum-esm-utils; RUNS pairs,
#   default 3, as each run of the first part takes a minute on one core)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${RUNS:-3}
. "$root/bench/lib.sh"
build=${1:-$root/build/release}
samples=${2:-$root/../shared/opus-samples/tum-esm-utils}
bench_build "$build"
quorix=$build/quorix
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)
site=(-n40 -w105 -e1600)
# The sample files do not all load: the timed runs take their status as given.
as_checked() {
    "$@" || true
}

# The EM27/SUN samples of at least 1 MB (a whole interferogram pair).
em27=()
if [ -d "$samples" ]; then
    for f in "$samples"/*; do
        if [ -f "$f" ] && [ "$(stat -c %s "$f")" -ge 1000000 ]; then em27+=("$(realpath "$f")"); fi
    done
fi
if [ ${#em27[@]} -gt 0 ]; then
    : >"$work/em27.list"
    for ((i = 0; i < 2000; i++)); do
        echo "${em27[i % ${#em27[@]}]}" >>"$work/em27.list"
    done
    # The same lines, whatever the number of threads.
    cmp <(as_checked "$quorix" "${site[@]}" --jobs=0 -J --stats --files-from="$work/em27.list" 2>&1) \
        <(as_checked "$quorix" "${site[@]}" --jobs=1 -J --stats --files-from="$work/em27.list" 2>&1)
    pair /dev/null - -- as_checked "$quorix" "${site[@]}" --jobs=0 -J --stats \
        --files-from="$work/em27.list" -- as_checked "$quorix" "${site[@]}" --jobs=1 -J --stats \
        --files-from="$work/em27.list"
    speedup=$(awk -v r="$pair_ratio" 'BEGIN { printf "%.2f", 1 / r }')
    want=$(awk -v c="$cores" 'BEGIN { printf "%.1f", 0.7 * (c < 15 ? c : 15) }')
    printf 'jobs_bench: -J --stats over 2,000 EM27/SUN files: --jobs=0 %.3f s, --jobs=1 %.3f s, speed-up %s on %d cores (ratio spread %s; target >= %s: %s)\n' \
        "$pair_a" "$pair_b" "$speedup" "$cores" "$pair_spread" "$want" "$(verdict "$speedup" ge "$want")"
else
    echo "jobs_bench: no EM27/SUN samples in $samples, the first part not measured"
fi

mkdir -p "$work/small"
dbset 10000 "$work/small"
pair /dev/null - -- "$quorix" "${site[@]}" --jobs=8 -J "${files[@]}" -- \
    "$quorix" "${site[@]}" --jobs=1 -J "${files[@]}"
speedup=$(awk -v r="$pair_ratio" 'BEGIN { printf "%.2f", 1 / r }')
printf 'jobs_bench: -J over 10,000 small files: --jobs=8 %.3f s, --jobs=1 %.3f s, speed-up %s (ratio spread %s; target >= 4: %s)\n' \
    "$pair_a" "$pair_b" "$speedup" "$pair_spread" "$(verdict "$speedup" ge 4)"

if [ -x /usr/bin/time ]; then
    printf '%s\n' "${files[@]:0:1000}" >"$work/names.1000"
    for ((i = 0; i < 100; i++)); do printf '%s\n' "${files[@]}"; done >"$work/names.1000000"
    small=$(peak_mib "$quorix" "${site[@]}" --jobs=8 -J --files-from="$work/names.1000")
    large=$(peak_mib "$quorix" "${site[@]}" --jobs=8 -J --files-from="$work/names.1000000")
    limit=$(awk -v s="$small" 'BEGIN { printf "%.1f", s * 2 }')
    printf 'jobs_bench: peak memory of --jobs=8 -J over 1,000 names %s MiB, over 1,000,000 names %s MiB (target <= %s MiB: %s)\n' \
        "$small" "$large" "$limit" "$(verdict "$large" le "$limit")"
else
    echo "jobs_bench: /usr/bin/time not found, peak memory not measured"
fi
