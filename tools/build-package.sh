#!/usr/bin/env bash
# Builds a release of the three programs and writes the Debian package
# build/package/pardavel_<version>_<arch>.deb with CPack. Install it with
#   apt-get install ./build/package/pardavel_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash tools/install-deps.sh
build=${PARDAVEL_BUILD_DIR:-build/release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target pardavel pardavel-view pardavel-fixture sample_description \
  man_pages
rm -rf "$root/build/package"
(cd "$build" && cpack -G DEB -B "$root/build/package" >/dev/null)
rm -rf "$root/build/package/_CPack_Packages"
ls "$root"/build/package/pardavel_*.deb
