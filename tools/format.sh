#!/usr/bin/env bash
# Formats the sources with clang-format; --check only reports what differs.
# In a git checkout the files are those under version control; in a source
# archive without git, the C++ files of src/, tests/, tools/ and bench/.
set -euo pipefail
cd "$(dirname "$0")/.."
if command -v git >/dev/null && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    files=$(git ls-files '*.cpp' '*.h')
else
    echo "format: not a git checkout, checking the files found under src tests tools bench"
    files=$(find src tests tools bench -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
fi
# clang-format 16 and later leave an attribute on a line of its own where 14
# joins it to the declaration; those versions get the option that joins it too,
# which 14 would refuse as an unknown key in .clang-format.
style=file
major=$(clang-format --version | sed -n 's/.*version \([0-9][0-9]*\).*/\1/p')
if [ "${major:-0}" -ge 16 ]; then
    style_file=$(mktemp)
    trap 'rm -f "$style_file"' EXIT
    { cat .clang-format; echo 'BreakAfterAttributes: Never'; } >"$style_file"
    style=file:$style_file
fi
if [ "${1:-}" = "--check" ]; then
    clang-format --style="$style" --dry-run --Werror $files
else
    clang-format --style="$style" -i $files
fi
