#!/usr/bin/env bash
# Checks what a sysop gets from the package: the manual pages lint clean and render,
# the .deb holds the programs, the pages and the copyright, the programs link the
# system's libtelnet and zlib and the package depends on them, and the programs
# unpacked from it run: the door's usage and version, the viewer's snapshot of a
# corpus file. Builds the package first (tools/build-package.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${PARDAVEL_BUILD_DIR:-build/deb}

bash tools/build-package.sh >/dev/null
deb=$(ls build/package/pardavel_*.deb)
version=$(dpkg-deb -f "$deb" Version)

for page in "$build"/man/*.1; do
  mandoc -T lint -W warning "$page"
  MANWIDTH=80 man -l "$page" >/dev/null
done

listing=$(dpkg-deb -c "$deb")
for path in usr/bin/pardavel usr/bin/pardavel-view usr/bin/pardavel-fixture \
            usr/share/man/man1/pardavel.1 usr/share/man/man1/pardavel-view.1 \
            usr/share/man/man1/pardavel-fixture.1 usr/share/doc/pardavel/copyright; do
  grep -q " \./$path\(\.gz\)\?$" <<<"$listing" || { echo "package: $path missing" >&2; exit 1; }
done

# The parsers of outside bytes are the system's, so its security fixes reach them.
needed=$(objdump -p "$build/door/pardavel" | awk '/NEEDED/ {print $2}')
for lib in libtelnet.so libz.so; do
  grep -q "^$lib" <<<"$needed" || { echo "package: pardavel does not link the system's $lib" >&2; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for pkg in libtelnet2 zlib1g; do
  grep -q "$pkg" <<<"$depends" || { echo "package: no dependency on $pkg ($depends)" >&2; exit 1; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
door=$scratch/root/usr/bin/pardavel
(cd "$scratch" && env -i PATH=/usr/bin:/bin PARDAVEL_LOCAL=none PARDAVEL_SNAPSHOT="$scratch/usage.txt" \
  "$door" >/dev/null 2>&1)
grep -q "From a Type 7 Menu item." "$scratch/usage.txt" ||
  { echo "package: the door shows no usage text" >&2; cat "$scratch/usage.txt" >&2; exit 1; }
got=$(cd "$scratch" && env -i PATH=/usr/bin:/bin "$door" --version)
[[ $got == "pardavel $version" ]] ||
  { echo "package: --version says '$got', the package is $version" >&2; exit 1; }
(cd "$scratch" && env -i PATH=/usr/bin:/bin PARDAVEL_LOCAL=none \
  "$scratch/root/usr/bin/pardavel-view" --no-wait --snapshot "$scratch/shot.txt" \
  "$root/tests/data/corpus/icy_tools/wild1.avt")
grep -q "Sysop: Rosta Man" "$scratch/shot.txt" ||
  { echo "package: the viewer's snapshot is not the art" >&2; exit 1; }
echo "package: $(basename "$deb") ($version) installs, runs and documents itself"
