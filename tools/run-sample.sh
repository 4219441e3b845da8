#!/usr/bin/env bash
# Builds the door and the fixture writer, writes the bundled sample BBS afresh into
# build/sample-bbs and starts the door there in local mode on this terminal, the
# way a BBS host starts it for a caller at the console. Arguments replace the
# default options (-T:60 -Area:1 -N:1); areas 1-4 of the sample differ in access.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash tools/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j"$(nproc)" --target pardavel pardavel-fixture

sample="$root/build/sample-bbs"
rm -rf "$sample"
mkdir -p "$sample"
"$root/build/release/tools/pardavel-fixture" --sample "$sample"

if (($#)); then args=("$@"); else args=(-T:60 -Area:1 -N:1); fi
cd "$sample"
export RA="$sample"
unset USESHARE PARDAVEL_LINE PARDAVEL_LOCAL PARDAVEL_SPEAKER PARDAVEL_SNAPSHOT
status=0
"$root/build/release/door/pardavel" "${args[@]}" || status=$?
echo
echo "The door ended with exit code $status; its log is $sample/PARDAVEL.LOG"
