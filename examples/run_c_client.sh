#!/usr/bin/env bash
# Starts the instrument emulator on a loopback port and runs the C client against it,
# with an empty platform root: a C client needs no registration. Exits with the
# client's status.
#   run_c_client.sh <tq482x-emulator> <c-client>
set -euo pipefail
emulator=$1 client=$2
source "$(dirname "$0")/emulator.sh"

root=$(mktemp -d "${TMPDIR:-/tmp}/vltq-c-client-XXXXXX")
cleanup() {
  stop_emulator
  rm -rf "$root"
}
trap cleanup EXIT
export VLTQ_PLATFORM_ROOT="$root"

start_emulator "$emulator" "$root"
"$client" "TCPIP0::127.0.0.1::${port}::SOCKET"
