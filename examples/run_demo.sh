#!/usr/bin/env bash
# Registers the driver into a fresh platform root, starts the instrument emulator on a
# loopback port and runs the session demo against it. Exits with the demo's status.
#   run_demo.sh <vltq-regsvr> <libVelmoraTQ482X.so> <tq482x-emulator> <session-demo>
set -euo pipefail
regsvr=$1 driver=$2 emulator=$3 demo=$4

root=$(mktemp -d "${TMPDIR:-/tmp}/vltq-demo-XXXXXX")
emu_pid=""
cleanup() {
  if [ -n "$emu_pid" ]; then kill "$emu_pid" 2>/dev/null || true; wait "$emu_pid" 2>/dev/null || true; fi
  rm -rf "$root"
}
trap cleanup EXIT
export VLTQ_PLATFORM_ROOT="$root"

echo "demo: registering $driver into $root"
"$regsvr" "$driver"

"$emulator" --port 0 --log "$root/conversation.log" > "$root/emulator.port" &
emu_pid=$!
port=""
for _ in $(seq 1 100); do
  port=$(head -n 1 "$root/emulator.port" 2>/dev/null || true)
  [ -n "$port" ] && break
  sleep 0.05
done
if [ -z "$port" ]; then
  echo "demo: the emulator did not start" >&2
  exit 1
fi
echo "demo: emulator listening on 127.0.0.1:$port"
echo "demo: each step shows what the instrument received (->) and replied (<-)"
"$demo" "TCPIP0::127.0.0.1::${port}::SOCKET" "$root/conversation.log"
