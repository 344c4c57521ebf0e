#!/usr/bin/env bash
# Runs every example of README.md (its ```sh blocks) and of the manual page's
# EXAMPLES as they are written, each in a fresh temporary directory laid out as
# the text says (build/release/ holding the tool, example.0 beside it), and checks
# what the text says of it. A block or example that no check here claims is a
# failure, so a new example needs its check. Recipes that need numpy, gfortran,
# gnuplot, GNU parallel, jq, pandas, man or the real sample files run only when
# those are there; each one left out says so.
# Usage: tools/check_examples.sh [BUILD_DIR]
#   Without BUILD_DIR, the README's first set-up command runs as written at the
#   top of the source tree (building the release preset). With it, the tool and
#   mkopus of BUILD_DIR stand in for build/release/.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
samples=${QUORIX_SAMPLES:-$root/../shared/opus-samples}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "check_examples: FAIL: $*" >&2
    failures=$((failures + 1))
}
skip() { echo "check_examples: skipped: $*"; }

# ---- The examples as the texts hold them -------------------------------------------------
# README blocks: the lines between a ```LANG fence and its closing fence, the
# fence's indentation taken off every line.
blocks_of() { # LANG: every block of that language, NUL-separated
    awk -v lang="$1" '
        /^ *```/ {
            if (!inside) {
                inside = 1; first = 1; text = ""
                indent = index($0, "`") - 1
                kind = substr($0, indent + 4)
            } else {
                if (kind == lang) printf "%s%c", text, 0
                inside = 0
            }
            next
        }
        inside { line = substr($0, indent + 1); text = first ? line : text "\n" line; first = 0 }
    ' "$root/README.md"
}
mapfile -d '' sh_blocks < <(blocks_of sh)
mapfile -d '' python_blocks < <(blocks_of python)
mapfile -d '' fortran_blocks < <(blocks_of fortran)
mapfile -d '' plain_blocks < <(blocks_of '')
declare -A claimed=()

# The README's sh block that begins with PREFIX, into $text; it is claimed for
# this check (the claim must not run in a subshell).
block() {
    local i
    text=""
    for i in "${!sh_blocks[@]}"; do
        if [[ "${sh_blocks[$i]}" == "$1"* ]]; then
            claimed[$i]=1
            text=${sh_blocks[$i]}
            return 0
        fi
    done
    fail "no README sh block begins with: $1"
    return 1
}

# The manual's EXAMPLES: the lines between .nf and .fi, roff's \- read as -.
mapfile -t man_examples < <(awk '/^\.SH EXAMPLES/ { on = 1; next } /^\.SH/ { on = 0 }
    on && /^\.nf/ { nf = 1; next } on && /^\.fi/ { nf = 0; next } on && nf' "$root/doc/quorix.1" |
    sed 's/\\-/-/g')
declare -A man_claimed=()
man_example() { # the manual's example that is exactly $1, into $text; claimed
    local i
    text=""
    for i in "${!man_examples[@]}"; do
        if [ "${man_examples[$i]}" = "$1" ]; then
            man_claimed[$i]=1
            text=$1
            return 0
        fi
    done
    fail "no manual example reads: $1"
    return 1
}

# ---- The tool ------------------------------------------------------------------------
if [ $# -ge 1 ]; then
    build=$(cd "$1" && pwd) || exit 1
    block 'cmake --preset release && cmake --build --preset release && '
    setup=${text#cmake --preset release && cmake --build --preset release && }
    (cd "$work" && mkdir -p build && ln -s "$build" build/release && bash -c "$setup") \
        >"$work/setup.out" 2>"$work/setup.err"
    status=$?
    example=$work/example.0
else
    build=$root/build/release
    block 'cmake --preset release && '
    (cd "$root" && bash -c "$text") \
        >"$work/setup.out" 2>"$work/setup.err"
    status=$?
    example=$root/example.0
fi
[ "$status" -eq 0 ] || fail "set-up command ended with $status: $(tail -3 "$work/setup.err")"
grep -q '^  Interferogram Param Block Read OK\.$' "$work/setup.err" ||
    fail "set-up: the listing does not read the interferogram"
! grep -q 'NOT OK' "$work/setup.err" || fail "set-up: the listing has NOT OK"
grep -qF '     S Azi, S Zen, RoE      :          322.0645          10.5585        6364.9275' \
    "$work/setup.err" || fail "set-up: the Kitt Peak sun is not 322.0645 10.5585"

# A fresh directory as the README's examples expect the top of the tree.
fresh() {
    tree=$(mktemp -d "$work/tree.XXXXXX")
    mkdir -p "$tree/build" && ln -s "$build" "$tree/build/release" && cp "$example" "$tree/"
}
# Runs the text $1 with bash in $tree; sets out, err and status.
run_in_tree() {
    (cd "$tree" && bash -c "$1") >"$tree/.out" 2>"$tree/.err"
    status=$?
    # A shell variable holds no NUL byte (an example may print a list for --null):
    # they are dropped here, as the command substitution would, without its warning.
    out=$(tr -d '\0' <"$tree/.out")
    err=$(tr -d '\0' <"$tree/.err")
}
has() { # WHAT TEXT NEEDLE
    [[ "$2" == *"$3"* ]] || fail "$1: expected to find '$3'"
}
status_is() { # WHAT N
    [ "$status" -eq "$2" ] || fail "$1: status $status, expected $2 ($(printf %s "$err" | tail -2))"
}
no_zero_word() { # WHAT: the text begins with no zero byte, the word was cut off
    [ "$(head -c 1 "$tree/.out" | od -An -t u1 | tr -d ' ')" != 0 ] ||
        fail "$1: the output still begins with the zero word"
}
lines_in() { wc -l <"$1" 2>/dev/null || echo 0; }

# ---- Usage ---------------------------------------------------------------------------
fresh
block 'build/release/quorix -P - <example.0'
    run_in_tree "$text"
what="standard input, --kind, a value after '=', two jobs"
status_is "$what" 2
has "$what" "$out" " IFGM: 21/06/2010 19:00:00 SNGC: 21/06/2010 19:00:00 PHAS: 21/06/2010 19:00:00"
has "$what" "$out" '"spectrum":"SNGC"'
has "$what" "$err" "quorix: --sites needs its value after '=': --sites=VALUE"
has "$what" "$err" "quorix: two jobs given (-J and -R): give one"
fresh
block 'build/release/quorix -B example.0 | tail -c +5'
    run_in_tree "$text"
what="README examples"
status_is "$what" 0
has "$what" "$out" "&&&&"
has "$what" "$out" "     NPT(INT32): 64"
has "$what" "$out" "     NPT(INT32): 512"
has "$what" "$out" "     NPT(INT32): 256"
has "$what" "$out" " IFGM: 21/06/2010 19:00:00 SNGC: 21/06/2010 19:00:00 PHAS: 21/06/2010 19:00:00"
has "$what" "$out" "quorix 0.1.0"
no_zero_word "$what"
grep -qF '322.0645          10.5585        6364.9275' "$tree/listing.txt" 2>/dev/null ||
    fail "$what: listing.txt lacks the Kitt Peak sun"
[ -f "$tree/other-order.opus" ] || fail "$what: no other-order.opus"
# The last export is the stream form of the other-order file: 108 + 4 x 64 bytes.
[ "$(stat -c %s "$tree/SNGC.bnr" 2>/dev/null)" = 364 ] || fail "$what: SNGC.bnr is not 364 bytes"
[ "$(lines_in "$tree/quorix.out")" -eq 11 ] || fail "$what: quorix.out is not eleven lines"

fresh
block 'build/release/quorix -w105.24 -n40.04 -e1612 -u7 -D *.0'
    run_in_tree "$text"
what="Boulder database"
status_is "$what" 0
db=$(cat "$tree/day.db" 2>/dev/null)
has "$what" "$db" "example.0  25200 SNGC 06/22/2010  02:00:00"
has "$what" "$db" "   116.85   85.26 "
[ "$(lines_in "$tree/day.db")" -eq 1 ] || fail "$what: day.db is not one line"
grep -q '^ File: <example.0>$' "$tree/day.log" 2>/dev/null || fail "$what: day.log has no listing"

fresh
block 'build/release/mkopus -s example other-order.opus
build/release/quorix -C'
    run_in_tree "$text"
what="other byte order without -s"
status_is "$what" 3
has "$what" "$err" "*Could not find blocktype 30"
has "$what" "$err" "*other-order.opus is an OPUS file of the other byte order (the option -s swaps)"

fresh
block 'cat example.0 | build/release/quorix -SKPK -C /dev/stdin'
    run_in_tree "$text"
what="a pipe read as a file"
status_is "$what" 0
has "$what" "$out" "     S Azi, S Zen, RoE      :          322.0645          10.5585        6364.9275"

fresh
block 'build/release/quorix -s -P example.0'
    run_in_tree "$text"
what="this machine's byte order with -s"
status_is "$what" 2
[ "$(cat "$tree/.out")" = "" ] && [ "$(stat -c %s "$tree/.out")" = 1 ] || fail "$what: not one empty line"
has "$what" "$err" "*Could not get OPUS Dir block in example.0"
has "$what" "$err" "*example.0 is an OPUS file of this machine's byte order (leave out the option -s)"

# ---- Observing sites ---------------------------------------------------------------------
fresh
block "cat >stations.txt <<'EOF'"
    run_in_tree "$text"
what="three-station --sites table"
status_is "$what" 0
[ "$out" = "     N Lat, W Lon, Alt      :             67.37           -26.63            188.0" ] ||
    fail "$what: printed '$out'"
[ "$(grep -c '^[A-Z]' "$tree/stations.txt" 2>/dev/null)" -eq 3 ] || fail "$what: not three stations"

# ---- Output files ----------------------------------------------------------------------
fresh
block 'mkdir -p results && touch results/day1.bnr && chmod 600 results/day1.bnr'
    run_in_tree "$text"
what="output file behind a link"
status_is "$what" 0
[ -L "$tree/SNGC.bnr" ] || fail "$what: SNGC.bnr is no longer a link"
[ "$(stat -c %a "$tree/results/day1.bnr" 2>/dev/null)" = 600 ] ||
    fail "$what: results/day1.bnr is not mode 600"
# The FORTRAN form of example.0's 64 points: 128 + 4 x 64 + 4 bytes.
[ "$(stat -c %s "$tree/results/day1.bnr" 2>/dev/null)" = 388 ] ||
    fail "$what: results/day1.bnr is not the 388-byte export"
has "$what" "$out" "SNGC.bnr -> results/day1.bnr"
has "$what" "$out" "-rw------- "

# ---- Real files ------------------------------------------------------------------------
sample() { find "$samples" -name "$1" -print -quit 2>/dev/null; }
if [ -d "$samples" ]; then
    fresh
    for f in ma20240514s0e00a.0975 oc20110208lfddaa.001 b211127.0 file.0; do
        ln -s "$(sample "$f")" "$tree/$f"
    done
    block "build/release/quorix -C file.0 2>&1 | grep -A1 'Time zone'"
    run_in_tree "$text"
    what="zone of TIM, and -u0"
    status_is "$what" 0
    has "$what" "$out" "$(printf '     Time zone of TIM       :  GMT-4\n  Corrected UTC Date Time from Phase block: 05/03/2019\t17:34:44\nfile.0      0 SNGC 05/03/2019  13:34:44 ')"
    block 'build/release/quorix -RIFGM -C ma20240514s0e00a.0975'
    run_in_tree "$text"
    status_is "interferogram-only file" 0
    has "interferogram-only file" "$err" "  IFGM Param Block Read OK."
    grep -q ' IFGM ' "$tree/ifg.db" 2>/dev/null || fail "interferogram-only file: no IFGM line"
    block 'build/release/quorix -RSNG2 -C oc20110208lfddaa.001'
    run_in_tree "$text"
    status_is "second-channel file" 0
    has "second-channel file" "$err" "  SNG2 Param Block Read OK."
    block 'build/release/quorix -B b211127.0 | tail -c +5'
    run_in_tree "$text"
    status_is "slice file" 0
    has "slice file" "$out" "&&&&"
    if command -v jq >/dev/null; then
        ln -s "$(sample so20170608.ifg.000)" "$tree/so20170608.ifg.000"
        block "build/release/quorix -n67.366 -w-26.63 -e181 -RIFGM -J so20170608.ifg.000 | jq"
        run_in_tree "$text"
        what="the sun at Sodankyla"
        status_is "$what" 0
        [ "$out" = "$(printf '2017-06-08T05:45:49.786Z\t2017-06-08T05:46:18.934Z\t60.0235\t59.997\t102.5984')" ] ||
            fail "$what: printed '$out'"
    else
        skip "the sun at Sodankyla: jq is not on PATH"
        block "build/release/quorix -n67.366 -w-26.63 -e181 -RIFGM -J so20170608.ifg.000 | jq"
    fi
else
    skip "the recipes on real files: no sample folder at $samples"
    block "build/release/quorix -n67.366 -w-26.63 -e181 -RIFGM -J so20170608.ifg.000 | jq"
    block 'build/release/quorix -RIFGM -C'
    block 'build/release/quorix -RSNG2 -C'
    block 'build/release/quorix -B b211127.0'
    block "build/release/quorix -C file.0"
fi

# ---- Reading bnr files --------------------------------------------------------------------
# The python3 first on PATH may be one without the distribution's numpy (a
# pyenv or venv); the recipe then runs with the system's /usr/bin first.
numpy_path=
if ! python3 -c 'import numpy' 2>/dev/null && /usr/bin/python3 -c 'import numpy' 2>/dev/null; then
    numpy_path=/usr/bin
fi
if [ -n "$numpy_path" ] || python3 -c 'import numpy' 2>/dev/null; then
    fresh
    printf '%s\n' "${python_blocks[0]}" >"$tree/rdbnr.py"
    block 'build/release/quorix -SKPK -RSNGC example.0 && python3 rdbnr.py'
    PATH="${numpy_path:+$numpy_path:}$PATH" run_in_tree "$text"
    what="numpy recipe"
    status_is "$what" 0
    n=$(grep -c '^64 4099.055 4100.0 0.366[0-9]* 0.8[0-9]*$' "$tree/.out")
    [ "$n" -eq 2 ] || fail "$what: expected two lines '64 4099.055 4100.0 0.366.. 0.800..', got: $out"
    [ "$(grep -c '^06/21/2010 19:00:00UT Z:10.559 A:322.06' "$tree/.out")" -eq 2 ] ||
        fail "$what: the header text is not printed for both forms"
else
    skip "the numpy recipe: python3 has no numpy"
    block 'build/release/quorix -SKPK -RSNGC example.0 && python3 rdbnr.py'
fi

if command -v gfortran >/dev/null; then
    fresh
    printf '%s\n' "${fortran_blocks[0]}" >"$tree/rdbnr.f90"
    block 'build/release/quorix -SKPK -FSNGC example.0 && gfortran'
    run_in_tree "$text"
    what="gfortran recipe"
    status_is "$what" 0
    has "$what" "$out" "06/21/2010 19:00:00UT Z:10.559 A:322.06 D:0056.4 R:0.0200 P:BX F:02.3923mr"
    has "$what" "$out" "64   4099.0550   4100.0000"
    [ "$(grep -c '^ *[0-9.]* *[0-9.]*$' "$tree/.out")" -ge 4 ] || fail "$what: no points printed"
else
    skip "the gfortran recipe: gfortran is not on PATH"
    block 'build/release/quorix -SKPK -FSNGC example.0 && gfortran'
fi

if command -v gnuplot >/dev/null; then
    fresh
    block 'build/release/quorix -SKPK -RSNGC example.0
set --'
    run_in_tree "$text"
    what="gnuplot recipe"
    status_is "$what" 0
    has "$what" "$out" "+-----"
    has "$what" "$out" "4100"
    [ "$(grep -c '\*' "$tree/.out")" -ge 10 ] || fail "$what: no curve drawn"
else
    skip "the gnuplot recipe: gnuplot is not on PATH"
    block 'build/release/quorix -SKPK -RSNGC example.0
set --'
fi

# ---- JSON lines ---------------------------------------------------------------------------
if command -v jq >/dev/null; then
    fresh
    block "build/release/quorix -SKPK -J *.0 | jq -r"
    run_in_tree "$text"
    what="jq TSV recipe"
    status_is "$what" 0
    [ "$out" = "$(printf 'example.0\t2010-06-21T19:00:00Z\t10.558516018919946')" ] ||
        fail "$what: printed '$out'"
    # A second measurement whose LWN differs: example.0's LWN value rewritten.
    fresh
    (cd "$tree" && python3 -c 'import struct
d = bytearray(open("example.0", "rb").read())
i = d.index(b"LWN\0")
d[i + 8:i + 16] = struct.pack("<d", 15797.5)
open("other.0", "wb").write(d)') || fail "jq LWN recipe: other.0 not written"
    block "build/release/quorix -J *.0 | jq -rs"
    run_in_tree "$text"
    what="jq LWN recipe"
    status_is "$what" 0
    [ "$out" = "other.0 15797.5" ] || fail "$what: printed '$out'"
    # A day with a copy cut short, listed through find and a NUL-separated list.
    fresh
    block 'head -c 1000 example.0 >cut.0'
    run_in_tree "$text"
    what="checking a day of files"
    status_is "$what" 0
    [ "$out" = '{"file":"./cut.0","result":3,"error":"*Block 6 (type 1031) of ./cut.0 ends past the end of the file: 856 + 256 bytes > 1000"}' ] ||
        fail "$what: printed '$out'"
    run_in_tree 'build/release/quorix -B cut.0'
    status_is "$what (-B)" 3
    [ "$(printf %s "$err" | grep -c 'ends past the end of the file')" -eq 6 ] ||
        fail "$what: -B does not name the six blocks"
    # A second measurement whose interferogram is all zeros.
    fresh
    (cd "$tree" && "$build/quorix" -J example.0 | python3 -c 'import json, sys
b = [b for b in json.load(sys.stdin)["blocks"] if b["type"] == 2055][0]
d = bytearray(open("example.0", "rb").read())
d[b["offset"]:b["offset"] + 4 * b["length"]] = bytes(4 * b["length"])
open("dark.0", "wb").write(d)') || fail "jq stats recipe: dark.0 not written"
    block "build/release/quorix -J --stats *.0 | jq -r"
    run_in_tree "$text"
    what="jq stats recipe"
    status_is "$what" 0
    [ "$out" = "dark.0 2055 scan 0" ] || fail "$what: printed '$out'"
    # A day with a copy cut short, judged before the retrieval.
    fresh
    block 'head -c 1000 example.0 >cut.0
build/release/quorix -SKPK -J --check'
    run_in_tree "$text"
    what="jq check recipe"
    status_is "$what" 0
    [ "$(cat "$tree/usable.txt" 2>/dev/null)" = example.0 ] || fail "$what: usable.txt is not example.0"
    [ "$(printf '%s\n' "$out" | head -1)" = "cut.0: not_loaded: the file does not load (result 8): *Error No Emission or Single Channel or Transmittance Spectra block in file" ] ||
        fail "$what: printed '$out'"
    has "$what" "$out" "cut.0: past_end: entry 6 (type 1031) ends past the end of the file: 856 + 256 bytes > 1000"
    [ "$(printf '%s\n' "$out" | grep -c ': past_end: ')" -eq 6 ] || fail "$what: not six past_end lines"
    [ "$(printf '%s\n' "$out" | tail -1)" = "cut.0: point_count: the parameter block 2071 that gives its NPT cannot be read" ] ||
        fail "$what: the last line is not the point_count"
    has "$what" "$err" "cut.0: *Block 6 (type 1031) of cut.0 ends past the end of the file"
    block "jq -r '.file as \$f | .check.scans[]"
    run_in_tree "$text"
    what="jq usable scans recipe"
    status_is "$what" 0
    [ "$out" = "example.0 2055 0" ] || fail "$what: printed '$out'"
    # The logger's weather: the two layouts, then the PROFFAST lines from the second.
    fresh
    block "cat >pressure.txt <<'EOF'"
    run_in_tree "$text"
    what="--met, two columns of date and time"
    status_is "$what" 0
    [ "$out" = '{"at":"2010-06-21T19:00:28.200Z","pressure_hpa":{"value":795.0906,"method":"linear","samples":[{"file":"pressure.txt","line":2,"dt_s":-88.2},{"file":"pressure.txt","line":3,"dt_s":31.8}]},"temperature_c":{"value":null,"reason":"no column in --met-columns"},"humidity_pct":{"value":null,"reason":"no column in --met-columns"}}' ] ||
        fail "$what: printed '$out'"
    block "cat >weather.csv <<'EOF'"
    run_in_tree "$text"
    what="--met, an ISO column in local time"
    status_is "$what" 0
    [ "$out" = '{"pressure":"met","temperature":"met"}
{"value":31.691,"method":"linear","samples":[{"file":"weather.csv","line":3,"dt_s":-38.2},{"file":"weather.csv","line":5,"dt_s":21.8}]}' ] ||
        fail "$what: printed '$out'"
    [ "$err" = '*weather.csv: 1 rows not used, the first line 4: 2010-06-21T12:00:50,795.1,31.8,x
*weather.csv: 1 times given twice with different values, the first at line 5' ] ||
        fail "$what: said '$err'"
    block "build/release/quorix -SKPK -J --met=weather.csv --met-utc-offset=7"
    run_in_tree "$text"
    what="--met, PROFFAST lines"
    status_is "$what" 0
    [ "$out" = "100621_190000SN.BIN, 795.136333, 0.0" ] || fail "$what: printed '$out'"
else
    skip "the jq recipes: jq is not on PATH"
    block "build/release/quorix -SKPK -J *.0 | jq -r"
    block "build/release/quorix -J *.0 | jq -rs"
    block 'head -c 1000 example.0 >cut.0'
    block "build/release/quorix -J --stats *.0 | jq -r"
    block 'head -c 1000 example.0 >cut.0
build/release/quorix -SKPK -J --check'
    block "jq -r '.file as \$f | .check.scans[]"
fi
# ---- A day of slices: the real slice day, as a folder 041222.1 of the tree -------------
slice_day=$samples/../slice-samples/041222.1
if command -v jq >/dev/null && [ -d "$slice_day" ]; then
    fresh
    ln -s "$(cd "$slice_day" && pwd)" "$tree/041222.1"
    block "build/release/quorix -J --slices 041222.1/scan/b*.0 | jq -r '["
    run_in_tree "$text"
    what="slice day table"
    status_is "$what" 0
    want=$(printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' \
        "2004 12 22 1 385734" 385734 385742 forward 1564011 2004-12-22T14:39:54.520Z 964.4 \
        "2004 12 22 1 385734" 385743 385751 backward 1564011 2004-12-22T14:41:43.490Z 964.6)
    [ "$out" = "$want" ] || fail "$what: printed '$out'"
    has "$what" "${plain_blocks[*]}" "$want"
    block "build/release/quorix -J --slices 041222.1/scan/b*.0 | jq -rs"
    run_in_tree "$text"
    what="slice catalogue recipe"
    status_is "$what" 0
    [ "$(cat "$tree/slices.cat")" = "2004 12 22 1 385734" ] ||
        fail "$what: slices.cat holds '$(cat "$tree/slices.cat")'"
else
    skip "the slice day recipes: no jq, or no slice day at $slice_day"
    block "build/release/quorix -J --slices 041222.1/scan/b*.0 | jq -r '["
    block "build/release/quorix -J --slices 041222.1/scan/b*.0 | jq -rs"
    block "cat >pressure.txt <<'EOF'"
    block "cat >weather.csv <<'EOF'"
    block "build/release/quorix -SKPK -J --met=weather.csv --met-utc-offset=7"
fi
# The list of find -print0 through standard input: one line per file, names with
# a blank and a line end among them.
fresh
cp "$example" "$tree/a b.0" && cp "$example" "$tree/$(printf 'c\nd.0')"
block "find . -name '*.0' -print0 | build/release/quorix -SKPK -J --null --files-from=-"
    run_in_tree "$text"
what="find -print0 into --files-from=-"
status_is "$what" 0
[ "$(lines_in "$tree/day.jsonl")" -eq 3 ] || fail "$what: day.jsonl is not three lines"
grep -qF '{"file":"./c\nd.0",' "$tree/day.jsonl" 2>/dev/null || fail "$what: no line of ./c\nd.0"
# As for numpy, the system's python3 may be the one with pandas.
pandas_path=
if ! python3 -c 'import pandas' 2>/dev/null && /usr/bin/python3 -c 'import pandas' 2>/dev/null; then
    pandas_path=/usr/bin
fi
if [ -n "$pandas_path" ] || python3 -c 'import pandas' 2>/dev/null; then
    fresh
    # A day holds a file that fails: the recipe reaches pandas all the same.
    printf 'no OPUS file\n' >"$tree/bad.0"
    block 'build/release/quorix -SKPK -J *.0 >day.jsonl; python3 -c'
    PATH="${pandas_path:+$pandas_path:}$PATH" run_in_tree "$text"
    what="pandas recipe"
    status_is "$what" 0
    grep -q '^example.0 2010-06-21T19:00:00Z 10.558516$' "$tree/.out" ||
        fail "$what: no row 'example.0 2010-06-21T19:00:00Z 10.558516' in: $out"
else
    skip "the pandas recipe: python3 has no pandas"
    block 'build/release/quorix -SKPK -J *.0 >day.jsonl; python3 -c'
fi

# ---- Micro-windows ----------------------------------------------------------------------
fresh
for b in "${plain_blocks[@]}"; do
    [[ "$b" == "OPUS file and type \$"* ]] && printf '%s\n' "$b" >"$tree/cutmws.inp"
done
block 'build/release/quorix -M run'
    run_in_tree "$text"
status_is "micro-windows" 0
[ "$(lines_in "$tree/mw_w1.dat")" -eq 21 ] || fail "micro-windows: mw_w1.dat is not 21 points"
[ "$(lines_in "$tree/mw_w2.dat")" -eq 21 ] || fail "micro-windows: mw_w2.dat is not 21 points"

# ---- Many files -------------------------------------------------------------------------
# Two measurements of one base name in two folders, and the other names instruments write.
fresh
mkdir -p "$tree/data/a" "$tree/data/b" "$tree/data/c" "$tree/data/d"
for f in a/file.0 b/file.0 c/m.ifg.050 d/ma20240514s0e00a.0975 d/oc20110208lfddaa.001; do
    cp "$example" "$tree/data/$f"
done
echo notes >"$tree/data/d/notes.txt"
block 'find "$PWD/data"'
    run_in_tree "$text"
[ "$(lines_in "$tree/files.txt")" -eq 5 ] || fail "find -regex: files.txt is not the five files"
! grep -q notes "$tree/files.txt" || fail "find -regex: matched notes.txt"
batch_ok() { # WHAT N: N working directories under out/, each with its SNGC.bnr
    local dirs
    dirs=$(find "$tree/out" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | wc -l)
    [ "$dirs" -eq "$2" ] || fail "$1: $dirs working directories, expected $2"
    [ "$(find "$tree/out" -name SNGC.bnr 2>/dev/null | wc -l)" -eq "$2" ] ||
        fail "$1: not every working directory holds SNGC.bnr"
    rm -rf "$tree/out"
}
block 'q=$PWD/build/release/quorix
tr'
    run_in_tree "$text"
status_is "xargs recipe" 0
batch_ok "xargs recipe" 5
if command -v parallel >/dev/null && parallel --version 2>/dev/null | grep -q GNU; then
    block 'q=$PWD/build/release/quorix
parallel'
    run_in_tree "$text"
    status_is "GNU parallel recipe" 0
    batch_ok "GNU parallel recipe" 5
else
    skip "the GNU parallel recipe: GNU parallel is not on PATH"
    block 'q=$PWD/build/release/quorix
parallel'
fi
# Several files at once, and the batches of GNU parallel over this machine, in
# trees of their own (the job array below takes up the many-files tree again).
many_tree=$tree
fresh
block 'build/release/quorix --jobs=0 -SKPK -J example.0 example.0 >many.jsonl'
    run_in_tree "$text"
status_is "--jobs example" 0
[ "$out" = same ] || fail "--jobs example: printed '$out', expected 'same'"
if command -v parallel >/dev/null && parallel --version 2>/dev/null | grep -q GNU; then
    fresh
    mkdir -p "$tree/day/a" "$tree/day/b"
    for f in a/1.0 a/2.0 b/1.0 b/3.0; do cp "$example" "$tree/day/$f"; done
    printf 'not an OPUS file\n' >"$tree/day/b/4.0"
    block 'q=$PWD/build/release/quorix
find "$PWD" -name'
    run_in_tree "$text"
    [ "$out" = same ] || fail "GNU parallel batches: printed '$out', expected 'same'"
    [ "$(lines_in "$tree/all.jsonl")" -eq 6 ] || fail "GNU parallel batches: not 6 lines"
else
    skip "the GNU parallel batches: GNU parallel is not on PATH"
    block 'q=$PWD/build/release/quorix
find "$PWD" -name'
fi
tree=$many_tree
# The job-array script as task 2 of its array, with the tool on PATH as after Install.
block '#!/bin/sh'
printf '%s\n' "$text" >"$tree/job.sh"
(cd "$tree" && SLURM_ARRAY_TASK_ID=2 PATH="$build:$PATH" sh job.sh) >"$tree/.out" 2>"$tree/.err"
status=$? err=$(cat "$tree/.err")
status_is "job array" 0
[ -f "$tree/out/$(sed -n 2p "$tree/files.txt" | tr / _)/SNGC.bnr" ] ||
    fail "job array: task 2 did not export line 2 of files.txt"
batch_ok "job array" 1

# ---- Install ---------------------------------------------------------------------------
fresh
mkdir -p "$work/home"
block 'cmake --install build/release --prefix ~/.local'
install_block=$text
if command -v man >/dev/null; then
    (cd "$tree" && HOME=$work/home MANPAGER=cat bash -c "$install_block") >"$tree/.out" 2>&1
    status=$? err=$(cat "$tree/.out")
    status_is "install" 0
    grep -q 'quorix' "$tree/.out" || fail "install: man -l shows no page"
else
    skip "man -l of the install: man is not on PATH (the install itself runs)"
    (cd "$tree" && HOME=$work/home bash -c "${install_block%%$'\n'*}") >/dev/null 2>&1
fi
[ -x "$work/home/.local/bin/quorix" ] || fail "install: no ~/.local/bin/quorix"
[ -f "$work/home/.local/share/man/man1/quorix.1" ] || fail "install: no manual page"

# ---- Blocks that CI runs elsewhere ------------------------------------------------------------
block 'cmake --workflow --preset ci' # .ci/run's first step

# ---- The manual's EXAMPLES, with the tool on PATH -------------------------------------------------
fresh
cp "$example" "$tree/measurement.0"
"$build/mkopus" -s example "$tree/other-byte-order.opus"
man_run() { # TEXT: runs a manual example in $tree with the tool on PATH
    (cd "$tree" && PATH="$build:$PATH" bash -c "$1") >"$tree/.out" 2>"$tree/.err"
    status=$?
    # A shell variable holds no NUL byte (an example may print a list for --null):
    # they are dropped here, as the command substitution would, without its warning.
    out=$(tr -d '\0' <"$tree/.out")
    err=$(tr -d '\0' <"$tree/.err")
}
man_example 'quorix -B measurement.0 | tail -c +5'
man_run "$text"
status_is "manual -B" 0
has "manual -B" "$out" "&&&&"
no_zero_word "manual -B"
man_example 'quorix -SKPK -C measurement.0 2>listing.txt'
man_run "$text"
status_is "manual -C" 0
grep -qF '322.0645' "$tree/listing.txt" 2>/dev/null || fail "manual -C: no listing.txt"
man_example 'quorix -w105.24 -n40.04 -e1612 -u7 -D *.0 >day.db 2>day.log'
man_run "$text"
status_is "manual -D" 0
grep -qF 'measurement.0  25200 SNGC 06/22/2010  02:00:00' "$tree/day.db" 2>/dev/null ||
    fail "manual -D: day.db lacks the UTC time"
man_example 'quorix -SMLO -FSNGC measurement.0'
man_run "$text"
status_is "manual -F" 0
[ "$(od -An -t d4 -N 4 "$tree/SNGC.bnr" 2>/dev/null | tr -d ' ')" = 80 ] ||
    fail "manual -F: SNGC.bnr is not in FORTRAN form"
man_example 'quorix -s -RSNGC other-byte-order.opus'
man_run "$text"
status_is "manual -s -R" 0
[ "$(stat -c %s "$tree/SNGC.bnr" 2>/dev/null)" = 364 ] || fail "manual -s -R: SNGC.bnr in stream form"
man_example 'quorix -RIFGM -C interferogram.0975'
ifg_example=$text
man_example 'quorix -u0 -C local-time.0'
zone_example=$text
man_example 'quorix -n67.366 -w-26.63 -e181 --pressure=990 --temperature=12 -RIFGM -J so20170608.ifg.000'
sun_example=$text
if [ -d "$samples" ]; then
    ln -s "$(sample ma20240514s0e00a.0975)" "$tree/interferogram.0975"
    man_run "$ifg_example"
    status_is "manual -RIFGM -C" 0
    has "manual -RIFGM -C" "$err" "  IFGM Param Block Read OK."
    ln -s "$(sample file.0)" "$tree/local-time.0"
    man_run "$zone_example"
    status_is "manual -u0 -C" 0
    has "manual -u0 -C" "$err" "  Corrected UTC Date Time from Phase block: 05/03/2019	13:34:44"
    [[ "$err" != *"Time zone"* ]] || fail "manual -u0 -C: a zone was applied"
    ln -s "$(sample so20170608.ifg.000)" "$tree/so20170608.ifg.000"
    man_run "$sun_example"
    status_is "manual --pressure -J" 0
    has "manual --pressure -J" "$out" '"scan":{"start":"2017-06-08T05:45:49.786Z","middle":"2017-06-08T05:46:18.934Z",'
    has "manual --pressure -J" "$out" '"pressure_hpa":990,"temperature_c":12,'
else
    skip "the manual's examples on real files: no sample folder at $samples"
fi
man_example 'quorix -SKPK -J *.0 >day.jsonl 2>failed.txt'
man_run "$text"
status_is "manual -J" 0
zero_files=$(find "$tree" -maxdepth 1 -name '*.0' | wc -l)
[ "$(lines_in "$tree/day.jsonl")" -eq "$zero_files" ] ||
    fail "manual -J: day.jsonl is not one line per .0 file"
[ -f "$tree/failed.txt" ] && [ ! -s "$tree/failed.txt" ] || fail "manual -J: failed.txt is not empty"
grep -q '^{"file":"measurement.0","byte_order":"little","spectrum":"SNGC",' "$tree/day.jsonl" ||
    fail "manual -J: no line of measurement.0"
man_example 'quorix -J --stats measurement.0 >stats.jsonl'
man_run "$text"
status_is "manual -J --stats" 0
grep -q '"stats":\[{"block":2055,"npt":256,"aqm":null,"csf":1,"gain":"0","scans":\[{"smoothed":{"mean":0.05000000072323022,.*"centre":{"reason":"too few points"}}\]}\],"result":0,' \
    "$tree/stats.jsonl" || fail "manual -J --stats: no statistics of measurement.0"
man_example 'quorix -J --check --min-points=256 measurement.0 >check.jsonl'
man_run "$text"
status_is "manual -J --check" 0
grep -q '"check":{"values":true,"thresholds":{"min_points":256,"dc_min":0.05,"dc_var":0.1,"limits":null,"expect_dc":false},"problems":\[\],"scans":\[{"block":2055,"scan":0,"usable":true}\],"usable":true},"result":0,' \
    "$tree/check.jsonl" || fail "manual -J --check: no verdict of measurement.0"
man_example 'quorix --version'
man_run "$text"
status_is "manual --version" 0
[ "$out" = "quorix 0.1.0" ] || fail "manual --version: printed '$out'"

# ---- Every example has its check ------------------------------------------------------------
for i in "${!sh_blocks[@]}"; do
    [ -n "${claimed[$i]:-}" ] || fail "README sh block without a check: ${sh_blocks[$i]%%$'\n'*}"
done
for i in "${!man_examples[@]}"; do
    [ -n "${man_claimed[$i]:-}" ] || fail "manual example without a check: ${man_examples[$i]}"
done
[ "${#python_blocks[@]}" -eq 1 ] && [ "${#fortran_blocks[@]}" -eq 1 ] ||
    fail "expected one python and one fortran recipe"

if [ "$failures" -gt 0 ]; then
    echo "check_examples: $failures failure(s)" >&2
    exit 1
fi
echo "check_examples: every example of README.md and doc/quorix.1 gives what the text says"
