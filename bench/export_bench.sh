#!/usr/bin/env bash
# Spectrum export cost: `quorix -FSNGC` and `quorix -RSNGC` on a descending
# single-channel block (so the values are also reversed) of 512 KiB (a file read
# whole into memory), of 64 MiB and of 256 MiB (files read where they lie),
# against a plain copy of the same file with `dd bs=1M`, measured in the same run.
# The export streams the block through two buffers of 1 MiB, so:
#   time    at most 1.35 times the copy's for the 64 MiB block: the median of the
#           ratios of RUNS rounds (default 7) in which the three commands take
#           turns, with their spread (lowest-highest)
#   memory  a peak resident set of at most 8 MiB, whatever the block's size
# Every timed run, of either side, writes into a new empty directory, so that no
# run pays for freeing the files of an earlier one; the directory is removed and
# the disk synced after it, untimed.
# Usage: bench/export_bench.sh [BUILD_DIR]  (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
. "$root/bench/lib.sh"
bench_build "$build"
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

ratio_of() { # a b: a / b
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", a / b }'
}

spread() { # the lowest and highest of the numbers given
    printf '%s\n' "$@" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.2f-%.2f", lo, hi }'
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

mib() {
    awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'
}


for points in 131072 16777216 67108864; do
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
    # all of them alike; each export's ratio is the median of its ratios to the
    # copy of the same round.
    tc=() tf=() ts=() rf=() rs=()
    for ((i = 0; i < runs; i++)); do
        c=$(seconds "${copy[@]}") # a failed run ends the script here
        f=$(seconds "${fortran[@]}")
        r=$(seconds "${stream[@]}")
        tc+=("$c") tf+=("$f") ts+=("$r")
        rf+=("$(ratio_of "$f" "$c")") rs+=("$(ratio_of "$r" "$c")")
    done
    t_copy=$(median "${tc[@]}") t_fortran=$(median "${tf[@]}") t_stream=$(median "${ts[@]}")
    r_fortran=$(median "${rf[@]}") r_stream=$(median "${rs[@]}")
    s_fortran=$(spread "${rf[@]}") s_stream=$(spread "${rs[@]}")
    m_copy=$(peak_kib "${copy[@]}")
    m_fortran=$(peak_kib "${fortran[@]}")
    m_stream=$(peak_kib "${stream[@]}")

    size_kib=$((points * 4 / 1024))
    printf 'export_bench: block of %d KiB (%d points), file of %d bytes, medians of %d rounds\n' \
        "$size_kib" "$points" "$(stat -c %s "$file")" "$runs"
    printf 'export_bench:   dd bs=1M  %.3f s                        peak %5s MiB\n' "$t_copy" "$(mib "$m_copy")"
    for side in fortran stream; do
        declare -n t=t_$side m=m_$side r=r_$side sp=s_$side
        name=$([ "$side" = fortran ] && echo -FSNGC || echo -RSNGC)
        time_note=""
        [ "$size_kib" -eq 65536 ] && time_note=" (target <= 1.35: $(verdict "$r" le 1.35))"
        printf 'export_bench:   %-8s  %.3f s  %.2fx dd (spread %s)%s  peak %5s MiB (target <= 8: %s)\n' \
            "$name" "$t" "$r" "$sp" "$time_note" "$(mib "$m")" "$(verdict "$m" le 8192)"
        unset -n t m r sp
    done
    rm -f "$file"
done
