#!/usr/bin/env bash
# Builds and runs every benchmark (build/bench). Each figure is measured against its
# floor in the same run and printed as one FIGURE line: the value, the floor, the
# ratio, the target and "ok" or "MISSED". The floors: libvterm, and memchr with
# 16-byte stores for plain text, for the emulator; 64 KiB writes for the output path;
# and for the whole-process figures bench/floor_door.c, the door's job done in plain
# C; for the user sources of today's hosts bench/floor_users.c, each base read in
# plain C, and the whole door listing each host's base against its RA listing (and,
# for SQLite, floor_door.c built with the query through libsqlite3). Takes a few
# minutes (the silent caller alone is watched for 30 s).
set -uo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh || exit 1
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARDAVEL_BENCH=ON \
  -DPARDAVEL_TESTS=OFF >/dev/null || exit 1
cmake --build "$build" -j"$(nproc)" || exit 1

out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
run() {
  echo "== $*"
  "$@" 2>&1 | tee -a "$out" || status=1
}
# Repetitions of the figures and their floors in random turns, so that other work
# on the machine falls on both alike.
gb=(--benchmark_color=false --benchmark_enable_random_interleaving=true)
run "$build/bench/emulator_bench" "${gb[@]}"
run "$build/bench/output_bench" "${gb[@]}"
run "$build/bench/door_bench" startup idle listing hosts load memory
run "$build/bench/users_bench"
echo
echo "== all figures"
grep '^FIGURE' "$out"
if grep -q '^FIGURE.*MISSED' "$out"; then status=1; fi
echo
if ((status == 0)); then echo "all benchmark targets met"; else echo "some benchmark targets MISSED (see the FIGURE lines)"; fi
exit $status
