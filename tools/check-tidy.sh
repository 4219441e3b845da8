#!/usr/bin/env bash
# Runs the checks of .clang-tidy (Debian's clang-tidy-14) over every C++ source of
# the tree that the given build compiles (its compile_commands.json); fails on any
# finding. Usage: bash tools/check-tidy.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: check-tidy.sh BUILD_DIR}
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
[[ -n $tidy ]] || { echo "check-tidy: clang-tidy-14 is not installed" >&2; exit 1; }
[[ -f $build/compile_commands.json ]] || { echo "check-tidy: no $build/compile_commands.json" >&2; exit 1; }

root=$(pwd)
mapfile -t files < <(grep -oE '"file": *"[^"]+"' "$build/compile_commands.json" |
                     sed -E 's/"file": *"([^"]+)"/\1/' | grep "^$root/" | grep -v "^$root/build" | sort -u)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
printf '%s\n' "${files[@]}" |
  xargs -P "$(nproc)" -n 4 "$tidy" -p "$build" --quiet >"$out" 2>/dev/null || status=$?
if ((status != 0)) || grep -q 'warning:\|error:' "$out"; then
  grep -E 'warning:|error:' "$out" | sort -u | head -60
  echo "tidy: findings above (checks in .clang-tidy)" >&2
  exit 1
fi
echo "tidy: ${#files[@]} files pass"
