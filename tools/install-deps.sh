#!/usr/bin/env bash
# Installs what building and testing Pardavel needs on Debian (run as root).
set -euo pipefail
# libtelnet-dev and zlib1g-dev give the static archives the programs link (libtelnet
# needs zlib for its compression support).
pkgs=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev libtelnet-dev zlib1g-dev
      libvterm-dev clang libclang-rt-14-dev clang-format-14 clang-tidy-14)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
