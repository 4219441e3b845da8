#!/usr/bin/env bash
# Builds the door and the fixture writer, writes the bundled sample BBS afresh and
# starts the door on it on this terminal, the way a BBS host starts it for a caller
# at the console.
#   bash tools/run-sample.sh [OPTION]...        RemoteAccess: build/sample-bbs, local
#                                               mode; options replace -T:60 -Area:1 -N:1
#                                               (areas 1-4 of the sample differ in access)
#   bash tools/run-sample.sh HOST [OPTION]...   HOST one of synchronet, enigma, mystic,
#                                               wwiv, talisman: the sample's users as that
#                                               host's user base in build/sample-HOST, its
#                                               drop file where it writes one, and the door
#                                               started as its menu entry starts it (this
#                                               terminal the caller's line); options replace
#                                               the entry's own (the drop file stays)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

host=""
case "${1:-}" in
synchronet | enigma | mystic | wwiv | talisman)
  host=$1
  shift
  ;;
esac

bash tools/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j"$(nproc)" --target pardavel pardavel-fixture
door="$root/build/release/door/pardavel"
fixture="$root/build/release/tools/pardavel-fixture"
unset USESHARE PARDAVEL_LINE PARDAVEL_LOCAL PARDAVEL_SPEAKER PARDAVEL_SNAPSHOT PARDAVEL_USERS \
  PARDAVEL_LOG RA SBBSNODE SBBSCTRL SBBSDATA SBBSEXEC SBBSNNUM WWIV_INSTANCE

if [[ -z $host ]]; then
  sample="$root/build/sample-bbs"
  rm -rf "$sample"
  mkdir -p "$sample"
  "$fixture" --sample "$sample"
  if (($#)); then args=("$@"); else args=(-T:60 -Area:1 -N:1); fi
  cd "$sample"
  export RA="$sample"
  status=0
  "$door" "${args[@]}" || status=$?
  echo
  echo "The door ended with exit code $status; its log is $sample/PARDAVEL.LOG"
  exit 0
fi

# The host's folder, its user base, and where it writes the drop file for node 1.
home="$root/build/sample-$host"
rm -rf "$home"
mkdir -p "$home"
"$fixture" --host "$host" --sample "$home"
case $host in
synchronet) drops="$home/node1" ;;
enigma) drops="$home/drop/node1" ;;
mystic) drops="$home/temp1" ;;
wwiv) drops="$home/e/1/temp" ;;
talisman) drops="$home/temp/1" ;;
esac
mkdir -p "$drops"
# The sample's sysop at the host's console; ANSI, an hour left.
echo "drop host=$host kind=door32 local=1 socket=-1 name=\"Erik Hofstede\" alias=Sysop" \
  "location=Amersfoort seconds=3600 node=1 ansi=1 bbs=\"De Vostrelline\"" | "$fixture" - "$drops"
drop=$(find "$drops" -maxdepth 1 -iname door32.sys | head -n1)

# Each host's menu entry (README, "Hosts"): its working folder, environment and
# command line. A host turns the door's PC characters into UTF-8 for a caller whose
# terminal takes UTF-8 (Synchronet, ENiGMA do); this terminal stands in for the
# caller, so on a UTF-8 terminal the door is asked for that itself.
if [[ $(locale charmap 2>/dev/null) == UTF-8 ]]; then export PARDAVEL_LINE=stdio,utf8; fi
cd "$home"
case $host in
synchronet)
  export SBBSNODE="$drops/" SBBSCTRL="$home/ctrl/" SBBSDATA="$home/data/" SBBSNNUM=1
  if (($#)); then args=("$@"); else args=(-N:1); fi
  cmd=("$door" "${args[@]}" "$drop")
  ;;
enigma)
  if (($#)); then args=("$@"); else args=(-N:1); fi
  cmd=("$door" "${args[@]}" "$drop")
  ;;
mystic)
  if (($#)); then args=("$@"); else args=(-N:1 -T:60); fi
  cmd=("$door" "${args[@]}" "$drops/")
  ;;
wwiv)
  export WWIV_INSTANCE=1
  if (($#)); then args=("$@"); else args=(-N:1); fi
  cmd=("$door" "${args[@]}" "$drop")
  ;;
talisman)
  # Talisman runs a program with the node number alone: a wrapper names the rest.
  if (($#)); then opts=$(printf ' %q' "$@"); else opts=' -N:$1'; fi
  printf '#!/bin/sh\nexec %q%s %q$1/\n' "$door" "$opts" "$home/temp/" >"$home/rundoor.sh"
  chmod +x "$home/rundoor.sh"
  cmd=("$home/rundoor.sh" 1)
  ;;
esac
status=0
"${cmd[@]}" || status=$?
echo
echo "The door ended with exit code $status; its log is $drops/PARDAVEL.LOG"
