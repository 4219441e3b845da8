#!/usr/bin/env bash
# Checks the layering and the format, builds Pardavel with warnings as errors, runs
# the tidy checks and every test: once in a release build, once under AddressSanitizer
# and UndefinedBehaviorSanitizer (build/asan), then each fuzz target for a short while
# (build/fuzz, clang; FUZZ_SECONDS, default 20); last the Debian package is built and
# the programs unpacked from it run, and the manual pages lint clean.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)

bash tools/check-layers.sh
bash tools/check-format.sh

cmake -S . -B build/release -DPARDAVEL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j"$jobs"
bash tools/check-tidy.sh build/release
ctest --test-dir build/release --output-on-failure -j"$jobs"

# GCC's -Wmaybe-uninitialized is unreliable under the sanitizers (std::regex and
# std::function inlined into instrumented code); the release build keeps it.
cmake -S . -B build/asan -DPARDAVEL_WERROR=ON -DPARDAVEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS=-Wno-maybe-uninitialized
cmake --build build/asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j"$jobs"

bash tools/run-fuzz.sh "${FUZZ_SECONDS:-20}"

bash tools/check-package.sh
