#!/usr/bin/env bash
# Runs every fuzz target for a while, in parallel: bench/fuzz_long.sh [SECONDS]
# (default 600). Findings land in build/fuzz/findings/TARGET/; a finding is kept
# as a regression input under tests/fuzz/regressions/TARGET/ once it is fixed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
cmake --preset fuzz -S "$root" >/dev/null
cmake --build --preset fuzz >/dev/null
build=$root/build/fuzz/tests/fuzz
"$build/make_seeds" "$build/seeds" >/dev/null
pids=()
for target in opus cutmws; do
    corpus=$root/build/fuzz/corpus/$target
    findings=$root/build/fuzz/findings/$target
    mkdir -p "$corpus" "$findings"
    cp -n "$build/seeds/$target"/* "$corpus"/ 2>/dev/null || true
    (cd "$findings" && "$build/fuzz_$target" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 \
        -max_len=8192 -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$findings/" \
        "$corpus" "$root/tests/fuzz/regressions/$target" > "$findings/log.txt" 2>&1) &
    pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
for target in opus cutmws; do
    echo "== $target"
    grep -E "stat::number_of_executed_units|stat::new_units_added|ERROR|SUMMARY" \
        "$root/build/fuzz/findings/$target/log.txt" || true
done
exit $status
