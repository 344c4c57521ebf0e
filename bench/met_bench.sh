#!/usr/bin/env bash
# The station logger's weather (--met):
#   load    a month of one-second rows (2,592,000: ISO date and time, pressure,
#           temperature, humidity; 112 MB) read by `quorix -J --met` with one
#           OPUS file: the whole run at most 2 s; and its peak resident set
#           less that of the same run without --met, per row: at most 40 bytes
#   files   `quorix -J --met` over 10,000 small solar measurements of 2010 with a
#           logger of ten-minute rows over that year (52,560 rows), against
#           `quorix -J` over the same files: at most 1.2 times; and, for the
#           figure only, the same with one-minute rows (525,600)
# Usage: bench/met_bench.sh [BUILD_DIR]  (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/lib.sh"
bench_build "${1:-$root/build/release}" # sets build
n=10000 quorix=$build/quorix work=$(mktemp -d) site=(-n40 -w105 -e1600)
trap 'rm -rf "$work"' EXIT
dbset "$n" "$work" # the files of 2010, and the working directory

# June 2022, one row a second.
awk 'BEGIN {
    for (d = 1; d <= 30; d++) for (h = 0; h < 24; h++) for (m = 0; m < 60; m++) for (s = 0; s < 60; s++)
        printf "2022-06-%02d %02d:%02d:%02d,%.2f,%.2f,%.1f\n", d, h, m, s,
            1000 + 5 * sin((h * 60 + m) / 229.0), 15 + m / 10.0, 40 + s / 2.0
}' | { echo "UTCtime,BaroTHB40,tempTHB40,RH"; cat; } >"$work/month.csv"
rows=$(($(wc -l <"$work/month.csv") - 1))
month=(--met=month.csv --met-columns=time=UTCtime,pressure=BaroTHB40,temperature=tempTHB40,humidity=RH)
one=${files[0]}
"$quorix" "${site[@]}" -J "${month[@]}" "$one" >/dev/null

pair /dev/null - -- "$quorix" "${site[@]}" -J "${month[@]}" "$one" -- "$quorix" "${site[@]}" -J "$one"
printf 'met_bench: a month of one-second rows (%d): quorix -J --met on one file %.3f s, without --met %.3f s (target <= 2 s: %s)\n' \
    "$rows" "$pair_a" "$pair_b" "$(verdict "$pair_a" le 2)"
if [ -x /usr/bin/time ]; then
    with=$(peak_mib "$quorix" "${site[@]}" -J "${month[@]}" "$one")
    without=$(peak_mib "$quorix" "${site[@]}" -J "$one")
    per_row=$(awk -v a="$with" -v b="$without" -v r="$rows" 'BEGIN { printf "%.1f", (a - b) * 1048576 / r }')
    printf 'met_bench: peak memory %s MiB with the month, %s MiB without: %s bytes a row (target <= 40: %s)\n' \
        "$with" "$without" "$per_row" "$(verdict "$per_row" le 40)"
else
    echo "met_bench: /usr/bin/time not found, peak memory not measured"
fi

# 2010 (the year of the files) in Unix seconds, a row every STEP seconds.
year_logger() {
    awk -v step="$1" 'BEGIN {
        print "epoch\tp\tT\tRH"
        for (t = 1262304000; t < 1293840000; t += step)
            printf "%d\t%.2f\t%.2f\t%.1f\n", t, 1000 + 5 * sin(t / 13751.0), 15 + (t % 3600) / 360.0, 50
    }' >"$2"
}
year_logger 600 year600.tsv
year_logger 60 year60.tsv
cols=--met-columns=time=epoch:unix,pressure=p,temperature=T,humidity=RH
# Every file gets the logger's pressure and temperature.
"$quorix" "${site[@]}" -J --met=year600.tsv "$cols" "${files[@]}" >"$work/json.out"
[ "$(grep -c '"air_from":{"pressure":"met","temperature":"met"}' "$work/json.out")" -eq "$n" ]

pair /dev/null - -- "$quorix" "${site[@]}" -J --met=year600.tsv "$cols" "${files[@]}" -- "$quorix" "${site[@]}" -J "${files[@]}"
printf 'met_bench: %d files, a year of ten-minute rows (52,560): quorix -J --met %.3f s, quorix -J %.3f s, ratio %.2f (spread %s; target <= 1.2: %s)\n' \
    "$n" "$pair_a" "$pair_b" "$pair_ratio" "$pair_spread" "$(verdict "$pair_ratio" le 1.2)"
# The same with one-minute rows: the load, about 0.15 us a row, is then the
# larger part of what --met adds to these small files (20 us each for -J).
pair /dev/null - -- "$quorix" "${site[@]}" -J --met=year60.tsv "$cols" "${files[@]}" -- "$quorix" "${site[@]}" -J "${files[@]}"
printf 'met_bench: %d files, a year of one-minute rows (525,600): quorix -J --met %.3f s, quorix -J %.3f s, ratio %.2f (spread %s; no target)\n' \
    "$n" "$pair_a" "$pair_b" "$pair_ratio" "$pair_spread"
