#!/usr/bin/env bash
# All benchmarks, each as a ratio against its baseline measured in the same run,
# with the peak memory of the runs:
#   dir_bench     -B over 1,000,000 directory entries against the tree of commit
#                 4a4f387 (>= 5 times faster); -B and -L over 1,000,000 entries
#                 against 100,000 (<= 12) with standard error to /dev/null, to a
#                 file, to a terminal (-B) and with a cold page cache
#   db_bench      -D over 10,000 small files against cat of the same files
#                 (<= 1.6 with both outputs to /dev/null, warm and cold; <= 1.8
#                 with 2>log; a figure with standard error on a terminal)
#   export_bench  -F/-R of a 64 MiB spectrum against dd of the same file (<= 1.35),
#                 and their peak memory for 512 KiB, 64 and 256 MiB spectra (<= 8 MiB)
#   json_bench    -J over 10,000 small files against -L of the same files (<= 1.5),
#                 and its peak memory over 10,000 files against 1,000
#   scan_bench    -J over 10,000 small files against the tree of commit 47ee797,
#                 without the member "scan": at most 20 us per file added
#   stats_bench   -J --stats against -J on each real EM27/SUN sample, and what
#                 --stats adds per point, against the tree of commit 2a2d281
#                 (<= 20 ns); nothing without the samples
#   check_bench   -J --check=structure against -J over 10,000 EM27/SUN files
#                 (<= 1.3), -J --check against -J --stats on each real EM27/SUN
#                 sample (<= 1.05); nothing without the samples
#   met_bench     --met: a month of one-second logger rows loads in <= 2 s at <= 40
#                 bytes a row; -J --met over 10,000 small files against -J (<= 1.2)
#   jobs_bench    --jobs: -J --stats over 2,000 EM27/SUN-size files at --jobs=0
#                 against 1 (0.7 x the cores), -J over 10,000 small files at
#                 --jobs=8 (4 x), peak memory over 1,000,000 names (2 x 1,000's)
# Usage: bench/run_all.sh [BASELINE_QUORIX]  (builds the release preset first;
# without a baseline binary dir_bench builds the tree of 4a4f387 itself)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake --preset release -S "$root" >/dev/null
cmake --build --preset release >/dev/null
bash "$root/bench/dir_bench.sh" "$root/build/release" "${1:-}"
for b in db_bench export_bench json_bench scan_bench stats_bench check_bench met_bench jobs_bench; do
    bash "$root/bench/$b.sh" "$root/build/release"
done
