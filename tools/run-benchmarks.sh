#!/usr/bin/env bash
# Builds and runs every benchmark (build/bench), each figure beside its baseline
# from the same run and its target: the emulator beside libvterm, the output path
# beside plain 4 KiB writes, the listing beside a plain read loop, idle CPU and peak
# memory of the real door. Takes a few minutes (the idle figure alone waits 30 s).
set -uo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh || exit 1
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARDAVEL_BENCH=ON \
  -DPARDAVEL_TESTS=OFF >/dev/null || exit 1
cmake --build "$build" -j"$(nproc)" || exit 1

status=0
run() {
  echo "== $*"
  "$@" || status=1
}
run "$build/bench/emulator_bench" --benchmark_color=false
[[ -x $build/bench/output_bench ]] && run "$build/bench/output_bench" --benchmark_color=false
run "$build/bench/door_bench" listing idle memory
echo
if ((status == 0)); then echo "all benchmark targets met"; else echo "some benchmark targets MISSED (see RATIO / MISSED lines)"; fi
exit $status
