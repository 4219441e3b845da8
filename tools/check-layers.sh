#!/usr/bin/env bash
# Checks the layering of the tree (ARCHITECTURE.md): each layer includes only from
# itself and the layers below it; the real services (platform/posix) and the test
# doubles (platform/fake) are wired only by the programs (door/main.cc,
# tools/*/main.cc) and the tests, benchmarks and fuzz targets, so no layer includes
# them, and neither includes the other; POSIX headers appear in platform/ only.
# Prints every offending line; exits 1 if any.
#   tools/check-layers.sh [ROOT]   (default: this checkout)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

# Bottom up. A layer may include its own folder and every folder listed before it.
layers=(base platform localterm kit/host kit/console door)
# The files that wire the machine: a program's entry.
programs=(door/main.cc)

status=0

includes() {  # file:line:target for every project include under the folders given
  { grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' --include='*.h' --include='*.cc' \
      "$@" 2>/dev/null || true; } |
    sed -E 's/^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1:\2:\3/'
}

is_program() {
  local p
  for p in "${programs[@]}"; do [[ $1 == "$p" ]] && return 0; done
  return 1
}

allowed=""
for layer in "${layers[@]}"; do
  allowed="$allowed $layer"
  [[ -d $layer ]] || continue
  while IFS=: read -r file line target; do
    ok=0
    for a in $allowed; do
      [[ $target == "$a"/* ]] && ok=1
    done
    if ((!ok)); then
      echo "$file:$line: $layer includes $target, which is not in its layer or below"
      status=1
    fi
  done < <(includes "$layer")
done

# The backends: platform/posix and platform/fake each keep to themselves and the
# interfaces; every other layer reaches them only through a program's wiring.
while IFS=: read -r file line target; do
  case $file in
    platform/posix/*) [[ $target == platform/fake/* ]] || continue ;;
    platform/fake/*) [[ $target == platform/posix/* ]] || continue ;;
    *)
      [[ $target == platform/posix/* || $target == platform/fake/* ]] || continue
      is_program "$file" && continue
      ;;
  esac
  echo "$file:$line: includes $target: the real services and the doubles are wired only by the programs and the tests"
  status=1
done < <(includes "${layers[@]}")

# POSIX and Linux headers: the machine underneath is platform/'s business.
posix='#[[:space:]]*include[[:space:]]*<(unistd|fcntl|termios|poll|signal|dirent|pty|netdb|libtelnet|pthread)\.h>|#[[:space:]]*include[[:space:]]*<(sys|arpa|netinet|linux)/'
while IFS= read -r hit; do
  echo "$hit: a POSIX header outside platform/"
  status=1
done < <(grep -rnE "$posix" --include='*.h' --include='*.cc' base localterm kit door fuzz 2>/dev/null || true)

if ((status == 0)); then echo "layers: every include points down"; fi
exit $status
