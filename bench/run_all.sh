#!/usr/bin/env bash
# All benchmarks, each as a ratio against its baseline measured in the same run:
#   dir_bench     -B over 1,000,000 directory entries against 100,000 (linear: ~10)
#   db_bench      -D over 10,000 small files against cat of the same files (<= 3)
#   export_bench  -F/-R of a 64 MiB spectrum against dd of the same file (<= 1.35),
#                 and their peak memory for 64 and 256 MiB spectra (<= 8 MiB)
# Usage: bench/run_all.sh   (builds the release preset first)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake --preset release -S "$root" >/dev/null
cmake --build --preset release >/dev/null
for b in dir_bench db_bench export_bench; do
    bash "$root/bench/$b.sh" "$root/build/release"
done
