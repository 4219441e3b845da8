#!/usr/bin/env bash
# Checks that every C++ file of the tree is in the house format (.clang-format), with
# Debian's clang-format-14; --fix rewrites the files instead.
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format || true)
[[ -n $format ]] || { echo "check-format: clang-format-14 is not installed" >&2; exit 1; }
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cc' '*.h' 2>/dev/null || find . -path ./build -prune -o \( -name '*.cc' -o -name '*.h' \) -print)
if [[ ${1:-} == --fix ]]; then
  "$format" -i "${files[@]}"
  exit 0
fi
if "$format" --dry-run --Werror "${files[@]}" 2>/tmp/check-format.$$; then
  rm -f /tmp/check-format.$$
  echo "format: ${#files[@]} files in the house format"
  exit 0
fi
head -40 /tmp/check-format.$$
echo "format: run 'bash tools/check-format.sh --fix' and commit the result" >&2
rm -f /tmp/check-format.$$
exit 1
