#!/usr/bin/env bash
# Runs every fuzz target for a while, all at once: bench/fuzz_long.sh [SECONDS]
# (default 600), with WORKERS libFuzzer processes per target (default 3;
# -workers and -jobs) sharing its corpus. Then prints per target the executions,
# the executions per second of one worker (the workers' mean of libFuzzer's own
# figure, wall clock) and per CPU second (the executions over the user and system
# time of the target's processes, which a busy machine changes less), the new
# units, the slowest unit, and what it found (crash, leak, timeout or
# out-of-memory, with the unit that shows it).
# Corpora grow in build/fuzz/corpus/TARGET/, findings land in
# build/fuzz/findings/TARGET/ with the logs (log.txt, and fuzz-N.log of worker
# N); a finding is kept as a regression input under tests/fuzz/regressions/TARGET/
# once it is fixed. A worker stops at its first finding. A unit may take 20 s
# before it counts as a timeout: a run under nice on a busy machine can wait
# seconds for a processor, and the slowest unit shows what the units cost. The
# status is 1 when any target found something.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
workers=${WORKERS:-3}
targets=(opus opus_large cutmws cutmws_opus met)
cmake --preset fuzz -S "$root" >/dev/null
cmake --build --preset fuzz -j8 >/dev/null
build=$root/build/fuzz/tests/fuzz
"$build/make_seeds" "$build/seeds" >/dev/null
pids=()
for target in "${targets[@]}"; do
    corpus=$root/build/fuzz/corpus/$target
    findings=$root/build/fuzz/findings/$target
    mkdir -p "$corpus" "$findings"
    rm -f "$findings"/fuzz-*.log "$findings/cpu.txt"
    cp -n "$build/seeds/$target"/* "$corpus"/ 2>/dev/null || true
    # The workers write fuzz-N.log into the working directory; the time of the
    # parent counts theirs, which it waits for.
    (cd "$findings" && TIMEFORMAT='%U %S' && {
        time "$build/fuzz_$target" -workers="$workers" -jobs="$workers" \
            -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=8192 -close_fd_mask=3 \
            -print_final_stats=1 -artifact_prefix="$findings/" \
            "$corpus" "$root/tests/fuzz/regressions/$target" > "$findings/log.txt" 2>&1
    } 2> "$findings/cpu.txt") &
    pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
for target in "${targets[@]}"; do
    findings=$root/build/fuzz/findings/$target
    runs=0 rates=() units=0 slowest=0
    for log in "$findings"/fuzz-*.log; do
        [ -e "$log" ] || continue
        n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
        if [ -z "$n" ]; then
            # A worker that stopped at a finding prints no final stats; its last
            # status line still gives the executions.
            n=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')
        fi
        runs=$((runs + ${n:-0}))
        r=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
        [ -n "$r" ] && rates+=("$r")
        u=$(sed -n 's/^stat::new_units_added: *//p' "$log" | tail -n 1)
        units=$((units + ${u:-0}))
        s=$(sed -n 's/^stat::slowest_unit_time_sec: *//p' "$log" | tail -n 1)
        [ "${s:-0}" -gt "$slowest" ] && slowest=$s
    done
    per_worker=$(printf '%s\n' "${rates[@]}" | awk 'NF { t += $1; n++ } END { print n ? int(t / n) : "?" }')
    per_cpu=$(awk -v runs="$runs" 'NF == 2 { c = $1 + $2; print (c > 0 ? int(runs / c) : "?") }' \
        "$findings/cpu.txt")
    echo "== $target: $runs executions, ${per_worker} per second per worker, ${per_cpu:-?} per CPU second," \
        "$units new units, slowest unit ${slowest} s"
    if cat "$findings"/fuzz-*.log "$findings/log.txt" 2>/dev/null |
        grep -qE "ERROR: |SUMMARY: |Test unit written to"; then
        cat "$findings"/fuzz-*.log "$findings/log.txt" 2>/dev/null |
            grep -E "ERROR: |SUMMARY: |Test unit written to" | sort -u | sed 's/^/   /'
    else
        echo "   no crash, leak, timeout or out-of-memory"
    fi
done
exit $status
