#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each one for
# SECONDS (default 20), all at once, from the seeds in fuzz/corpus/<target>/.
# Fails when any target finds a crash, a hang or a sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
build=${FUZZ_BUILD_DIR:-build/fuzz}
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARDAVEL_FUZZ=ON -DPARDAVEL_TESTS=OFF \
  -DPARDAVEL_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_all

targets=()
for exe in "$build"/fuzz/fuzz_*; do
  [[ -x $exe && -f $exe ]] && targets+=("$exe")
done
((${#targets[@]})) || { echo "no fuzz targets built" >&2; exit 1; }

pids=()
for exe in "${targets[@]}"; do
  name=$(basename "$exe")
  work="$build/work/$name"
  mkdir -p "$work/corpus" "$work/artifacts"
  seeds="fuzz/corpus/$name"
  mkdir -p "$seeds"
  "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds" >"$work/log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  name=$(basename "${targets[$i]}")
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/work/$name/log" | grep -o '[0-9]*$' || true)
    echo "fuzz $name: ok, ${runs:-?} runs in ${seconds}s"
  else
    echo "fuzz $name: FAILED (log: $build/work/$name/log)"
    tail -40 "$build/work/$name/log"
    status=1
  fi
done
exit $status
