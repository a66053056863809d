#!/usr/bin/env bash
# Starts the instrument emulator on a loopback port and runs the C client against it,
# with an empty platform root: a C client needs no registration. Exits with the
# client's status.
#   run_c_client.sh <tq482x-emulator> <c-client>
set -euo pipefail
emulator=$1 client=$2

root=$(mktemp -d "${TMPDIR:-/tmp}/vltq-c-client-XXXXXX")
emu_pid=""
cleanup() {
  if [ -n "$emu_pid" ]; then kill "$emu_pid" 2>/dev/null || true; wait "$emu_pid" 2>/dev/null || true; fi
  rm -rf "$root"
}
trap cleanup EXIT
export VLTQ_PLATFORM_ROOT="$root"

"$emulator" --port 0 > "$root/emulator.port" &
emu_pid=$!
port=""
for _ in $(seq 1 100); do
  port=$(head -n 1 "$root/emulator.port" 2>/dev/null || true)
  [ -n "$port" ] && break
  sleep 0.05
done
if [ -z "$port" ]; then
  echo "c-client: the emulator did not start" >&2
  exit 1
fi
"$client" "TCPIP0::127.0.0.1::${port}::SOCKET"
