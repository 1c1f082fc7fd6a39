#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what .clang-format makes of it (run by the tests).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
fmt=${CLANG_FORMAT:-clang-format}
mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find src tests bench -name '*.cpp' -o -name '*.h')
[[ ${#files[@]} -eq 0 ]] && exit 0
"$fmt" --dry-run --Werror "${files[@]}"
