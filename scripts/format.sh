#!/usr/bin/env bash
# Checks (--check) or rewrites (--fix) every C++ file of the repository with the repository's
# .clang-format. A file off the format fails the check with the diff clang-format would make.
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:---check}"
format="${CLANG_FORMAT:-clang-format}"
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.c' 2>/dev/null ||
    find . \( -path './build*' -o -path ./.git \) -prune -o \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print)
[ ${#files[@]} -gt 0 ] || exit 0
case "$mode" in
--fix) "$format" -i "${files[@]}" ;;
--check) "$format" --dry-run --Werror "${files[@]}" ;;
*) echo "usage: format.sh --check|--fix" >&2; exit 2 ;;
esac
