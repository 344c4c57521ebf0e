#!/usr/bin/env bash
# Runs every fuzz target for a while, in parallel: bench/fuzz_long.sh [SECONDS]
# (default 600), then prints per target the executions, the new units and what
# it found (crash, leak, timeout or out-of-memory, with the unit that shows it).
# Corpora grow in build/fuzz/corpus/TARGET/, findings land in
# build/fuzz/findings/TARGET/ with the log; a finding is kept as a regression input
# under tests/fuzz/regressions/TARGET/ once it is fixed. A target stops at its
# first finding. The status is 1 when any target found something.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
targets=(opus opus_large cutmws cutmws_opus)
cmake --preset fuzz -S "$root" >/dev/null
cmake --build --preset fuzz -j8 >/dev/null
build=$root/build/fuzz/tests/fuzz
"$build/make_seeds" "$build/seeds" >/dev/null
pids=()
for target in "${targets[@]}"; do
    corpus=$root/build/fuzz/corpus/$target
    findings=$root/build/fuzz/findings/$target
    mkdir -p "$corpus" "$findings"
    cp -n "$build/seeds/$target"/* "$corpus"/ 2>/dev/null || true
    (cd "$findings" && exec "$build/fuzz_$target" -max_total_time="$seconds" -timeout=2 -rss_limit_mb=2048 \
        -max_len=8192 -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$findings/" \
        "$corpus" "$root/tests/fuzz/regressions/$target" > "$findings/log.txt" 2>&1) &
    pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
for target in "${targets[@]}"; do
    log=$root/build/fuzz/findings/$target/log.txt
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    units=$(sed -n 's/^stat::new_units_added: *//p' "$log" | tail -n 1)
    if [ -z "$runs" ]; then
        # A run that stopped at a finding prints no final stats; its last
        # status line still gives the executions.
        runs=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')
    fi
    echo "== $target: ${runs:-?} executions, ${units:-?} new units"
    if grep -qE "ERROR: |SUMMARY: |Test unit written to" "$log"; then
        grep -E "ERROR: |SUMMARY: |Test unit written to" "$log" | sed 's/^/   /'
    else
        echo "   no crash, leak, timeout or out-of-memory"
    fi
done
exit $status
