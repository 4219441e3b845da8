#!/usr/bin/env bash
# Builds Pardavel and starts it in local mode on this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j"$(nproc)" --target pardavel
./build/release/door/pardavel "$@"
