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
if [ "${1:-}" = "--check" ]; then
    clang-format --dry-run --Werror $files
else
    clang-format -i $files
fi
