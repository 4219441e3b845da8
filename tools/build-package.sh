#!/usr/bin/env bash
# Builds a release of the three programs (in build/deb, linking the system's
# libtelnet and zlib) and writes the Debian package
# build/package/pardavel_<version>_<arch>.deb with CPack. Install it with
#   apt-get install ./build/package/pardavel_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash tools/install-deps.sh
build=${PARDAVEL_BUILD_DIR:-build/deb}
# The package links the distribution's libtelnet and zlib, which read bytes from
# outside: their security fixes then reach the door without a new package.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARDAVEL_SHARED_PARSERS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target pardavel pardavel-view pardavel-fixture sample_description \
  man_pages
rm -rf "$root/build/package"
(cd "$build" && cpack -G DEB -B "$root/build/package" >/dev/null)
rm -rf "$root/build/package/_CPack_Packages"
ls "$root"/build/package/pardavel_*.deb
