#!/usr/bin/env bash
# Spectrum export cost: `quorix -FSNGC` and `quorix -RSNGC` on a single-channel
# block of 16 Mi points (64 MiB, descending, so the values are also reversed),
# against a plain read and write of the same file with `dd bs=1M` in the same run.
# An export is a read, a scale and a write of the block: target at most 1.5 times
# the copy's time, and a peak memory of the block plus a few MiB (one copy of the
# values). Each command runs RUNS times (default 9); the best time counts.
# Usage: bench/export_bench.sh [BUILD_DIR]  (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${RUNS:-9}
points=16777216
if [ ! -x "$build/quorix" ] || [ ! -x "$build/mkopus" ]; then
    cmake --preset release -S "$root" >/dev/null
    cmake --build --preset release --target quorix mkopus >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/mkopus" single-channel "$points" "$work/big.0"
cd "$work"

seconds() { # seconds of one run of "$@" with both outputs to /dev/null
    if [ -n "${fresh:-}" ]; then # outputs removed first, untimed
        rm -f copy.0 SNGC.bnr quorix.out
        sync
    fi
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }'
}

shorter() { # the smaller of two times, the first possibly empty
    awk -v a="$1" -v t="$2" 'BEGIN { printf "%.6f", (a == "" || t < a) ? t : a }'
}

peak_kib() { # maximum resident set size of one run of "$@", in KiB
    /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1
    cat "$work/rss"
}

copy=(dd if=big.0 of=copy.0 bs=1M status=none)
fortran=("$build/quorix" -FSNGC big.0)
stream=("$build/quorix" -RSNGC big.0)

# Warm the page cache and check that the exports succeed.
"${copy[@]}"
"${fortran[@]}" >/dev/null 2>&1 || { echo "export_bench: -FSNGC failed" >&2; exit 1; }
"${stream[@]}" >/dev/null 2>&1 || { echo "export_bench: -RSNGC failed" >&2; exit 1; }

m_copy=$(peak_kib "${copy[@]}")
m_fortran=$(peak_kib "${fortran[@]}")
m_stream=$(peak_kib "${stream[@]}")
block_kib=$((points * 4 / 1024))

# The three commands take turns, so that a busy moment of the machine falls on
# all of them alike; each keeps its best time.
measure() {
    t_copy="" t_fortran="" t_stream=""
    for ((i = 0; i < runs; i++)); do
        t_copy=$(shorter "$t_copy" "$(seconds "${copy[@]}")")
        t_fortran=$(shorter "$t_fortran" "$(seconds "${fortran[@]}")")
        t_stream=$(shorter "$t_stream" "$(seconds "${stream[@]}")")
    done
}

report() { # name seconds peak
    printf 'export_bench: %-8s %.3f s  %.2fx dd  peak %6.1f MiB (block %.1f MiB + %.1f MiB)\n' \
        "$1" "$2" "$(awk -v a="$2" -v b="$t_copy" 'BEGIN { printf "%.6f", a / b }')" \
        "$(awk -v m="$3" 'BEGIN { printf "%.3f", m / 1024 }')" \
        "$(awk -v b="$block_kib" 'BEGIN { printf "%.3f", b / 1024 }')" \
        "$(awk -v m="$3" -v b="$block_kib" 'BEGIN { printf "%.3f", (m - b) / 1024 }')"
}
printf 'export_bench: %d points, file of %d bytes, best of %d runs\n' \
    "$points" "$(stat -c %s big.0)" "$runs"
# As a user runs it: every command replaces the output files of its last run
# (dd its copy, the export its bnr file and quorix.out). Then with the outputs
# removed before each run, which takes out what the file system spends on
# truncating files that were just written.
for fresh in "" yes; do
    measure
    printf 'export_bench: %s\n' "$([ -n "$fresh" ] && echo "into new files" || echo "over the files of the last run")"
    printf 'export_bench: dd       %.3f s          peak %6.1f MiB\n' "$t_copy" \
        "$(awk -v m="$m_copy" 'BEGIN { printf "%.3f", m / 1024 }')"
    report "-FSNGC" "$t_fortran" "$m_fortran"
    report "-RSNGC" "$t_stream" "$m_stream"
done
