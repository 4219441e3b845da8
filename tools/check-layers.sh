#!/usr/bin/env bash
# Checks the layering of the tree (ARCHITECTURE.md): each layer includes only from
# itself and the layers below it, and POSIX headers appear in platform/ only (and in
# the tools, tests and benchmarks on top). Prints every offending line; exits 1 if any.
set -euo pipefail
cd "$(dirname "$0")/.."

# Bottom up. A layer may include its own folder and every folder listed before it.
layers=(base platform localterm kit/host kit/console door)

status=0
allowed=""
for layer in "${layers[@]}"; do
  allowed="$allowed $layer"
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${rest#*:}")
    ok=0
    for a in $allowed; do
      [[ $target == "$a"/* ]] && ok=1
    done
    if ((!ok)); then
      echo "$file:$line: $layer includes $target, which is not in its layer or below"
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' --include='*.h' --include='*.cc' \
             "$layer" || true)
done

# POSIX and Linux headers: the machine underneath is platform/'s business.
posix='#[[:space:]]*include[[:space:]]*<(unistd|fcntl|termios|poll|signal|dirent|pty|netdb|libtelnet|pthread)\.h>|#[[:space:]]*include[[:space:]]*<(sys|arpa|netinet|linux)/'
while IFS= read -r hit; do
  echo "$hit: a POSIX header outside platform/"
  status=1
done < <(grep -rnE "$posix" --include='*.h' --include='*.cc' base localterm kit door fuzz || true)

if ((status == 0)); then echo "layers: every include points down"; fi
exit $status
