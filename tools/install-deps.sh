#!/usr/bin/env bash
# Installs what building and testing Pardavel needs on Debian (run as root).
set -euo pipefail
# libtelnet-dev and zlib1g-dev give the static archives the programs link (zlib for
# the console font, the PNG pictures and libtelnet's compression support);
# console-data has the font the pictures are drawn in, read at run time. libpng-dev
# reads the pictures back in the tests, telnet is a caller's client in them.
# libsqlite3-dev reads the hosts' SQLite user bases (and writes them in the fixture
# writer); the sqlite3 program is the tests' independent writer of those bases.
# lld links the static programs with a session's code and data laid out together
# (door/startup-order.txt); valgrind writes that list (tools/startup-order.sh).
pkgs=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev libtelnet-dev libvterm-dev telnet
      libpng-dev zlib1g-dev console-data libsqlite3-dev sqlite3
      clang libclang-rt-14-dev clang-format-14 clang-tidy-14
      dpkg-dev file mandoc man-db binutils lld valgrind)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
