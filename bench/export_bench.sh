#!/usr/bin/env bash
# Spectrum export cost: `quorix -FSNGC` and `quorix -RSNGC` on a descending
# single-channel block (so the values are also reversed) of 64 MiB and of 256 MiB,
# against a plain copy of the same file with `dd bs=1M`, measured in the same run.
# The export streams the block through two small buffers, so:
#   time    at most 1.35 times the copy's for the 64 MiB block (best of RUNS, default 5)
#   memory  a peak resident set of at most 8 MiB, whatever the block's size
# Every timed run, of either side, writes into a new empty directory, so that no
# run pays for freeing the files of an earlier one; the directory is removed and
# the disk synced after it, untimed.
# Usage: bench/export_bench.sh [BUILD_DIR]  (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${RUNS:-5}
if [ ! -x "$build/quorix" ] || [ ! -x "$build/mkopus" ]; then
    cmake --preset release -S "$root" >/dev/null
    cmake --build --preset release --target quorix mkopus >/dev/null
fi
build=$(cd "$build" && pwd) # the runs may take place in another directory
if [ ! -x /usr/bin/time ]; then
    echo "export_bench: /usr/bin/time is needed for the peak memory" >&2
    exit 1
fi
quorix=$(cd "$(dirname "$build/quorix")" && pwd)/quorix
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fresh_dir() { # a new empty directory for one run
    mktemp -d "$work/run.XXXXXX"
}

seconds() { # seconds of one run of "$@" in a new empty directory, outputs to /dev/null
    local dir t0 t1
    dir=$(fresh_dir)
    cd "$dir"
    t0=$(date +%s.%N)
    if ! "$@" >/dev/null 2>&1; then
        echo "export_bench: '$*' failed" >&2
        exit 1
    fi
    t1=$(date +%s.%N)
    cd "$work"
    rm -rf "$dir"
    sync
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }'
}

shorter() { # the smaller of two times, the first possibly empty
    awk -v a="$1" -v t="$2" 'BEGIN { printf "%.6f", (a == "" || t < a) ? t : a }'
}

peak_kib() { # maximum resident set size of one run of "$@" in a new directory, in KiB
    local dir
    dir=$(fresh_dir)
    cd "$dir"
    /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1
    cd "$work"
    rm -rf "$dir"
    cat "$work/rss"
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'
}

mib() {
    awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'
}

verdict() { # value limit: "ok" when value <= limit
    awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l) ? "ok" : "OVER" }'
}

for points in 16777216 67108864; do
    file="$work/block-$points.0"
    "$build/mkopus" single-channel "$points" "$file"
    cat "$file" >/dev/null # into the page cache, as for every side alike
    copy=(dd "if=$file" of=copy.0 bs=1M status=none)
    fortran=("$quorix" -FSNGC "$file")
    stream=("$quorix" -RSNGC "$file")
    for cmd in fortran stream; do
        declare -n c=$cmd
        dir=$(fresh_dir)
        (cd "$dir" && "${c[@]}" >/dev/null 2>&1) || {
            echo "export_bench: ${c[*]} failed" >&2
            exit 1
        }
        rm -rf "$dir"
        unset -n c
    done

    # The three commands take turns, so that a busy moment of the machine falls on
    # all of them alike; each keeps its best time.
    t_copy="" t_fortran="" t_stream=""
    for ((i = 0; i < runs; i++)); do
        t=$(seconds "${copy[@]}") # a failed run ends the script here
        t_copy=$(shorter "$t_copy" "$t")
        t=$(seconds "${fortran[@]}")
        t_fortran=$(shorter "$t_fortran" "$t")
        t=$(seconds "${stream[@]}")
        t_stream=$(shorter "$t_stream" "$t")
    done
    m_copy=$(peak_kib "${copy[@]}")
    m_fortran=$(peak_kib "${fortran[@]}")
    m_stream=$(peak_kib "${stream[@]}")

    size_mib=$((points * 4 / 1048576))
    printf 'export_bench: block of %d MiB (%d points), file of %d bytes, best of %d runs\n' \
        "$size_mib" "$points" "$(stat -c %s "$file")" "$runs"
    printf 'export_bench:   dd bs=1M  %.3f s           peak %5s MiB\n' "$t_copy" "$(mib "$m_copy")"
    for side in fortran stream; do
        declare -n t=t_$side m=m_$side
        name=$([ "$side" = fortran ] && echo -FSNGC || echo -RSNGC)
        r=$(ratio "$t" "$t_copy")
        time_note=""
        [ "$size_mib" -eq 64 ] && time_note=" (target 1.35: $(verdict "$r" 1.35))"
        printf 'export_bench:   %-8s  %.3f s  %sx dd%s  peak %5s MiB (target 8: %s)\n' \
            "$name" "$t" "$r" "$time_note" "$(mib "$m")" "$(verdict "$m" 8192)"
        unset -n t m
    done
    rm -f "$file"
done
