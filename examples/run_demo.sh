#!/usr/bin/env bash
# Registers the driver into a fresh platform root, starts the instrument emulator on a
# loopback port and runs the session demo against it. Exits with the demo's status.
#   run_demo.sh <vltq-regsvr> <libVelmoraTQ482X.so> <tq482x-emulator> <session-demo>
set -euo pipefail
regsvr=$1 driver=$2 emulator=$3 demo=$4

source "$(dirname "$0")/emulator.sh"

root=$(mktemp -d "${TMPDIR:-/tmp}/vltq-demo-XXXXXX")
cleanup() {
  stop_emulator
  rm -rf "$root"
}
trap cleanup EXIT
export VLTQ_PLATFORM_ROOT="$root"

echo "demo: registering $driver into $root"
"$regsvr" "$driver"

start_emulator "$emulator" "$root" --log "$root/conversation.log"
echo "demo: emulator listening on 127.0.0.1:$port"
echo "demo: each step shows what the instrument received (->) and replied (<-)"
"$demo" "TCPIP0::127.0.0.1::${port}::SOCKET" "$root/conversation.log"
