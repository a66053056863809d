#!/usr/bin/env bash
# Starts the instrument emulator on a loopback port and runs the C client against it,
# with an empty platform root: a C client needs no registration. Exits with the
# client's status, or 1 when the instrument did not receive exactly the client's
# commands (the refused calls send nothing).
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

start_emulator "$emulator" "$root" --log "$root/conversation.log"
"$client" "TCPIP0::127.0.0.1::${port}::SOCKET"
stop_emulator

# init's identity query; ConfigureRF and the frequency read back; the frequency sweep
# mode manual; the class sweep mode frequency step (step sweep between F3 and F4 at L0);
# ConfigureSweep none, immediate (F0 at L0, trigger auto); direct I/O.
expected='socket  -> *IDN?\n
socket  -> CF0 1000000000.000000 HZ\n
socket  -> L0 -10.000000 DM\n
socket  -> OF0\n
socket  -> MAN\n
socket  -> SSP\n
socket  -> SF3\n
socket  -> XL0\n
socket  -> CF0\n
socket  -> XL0\n
socket  -> AUT\n
socket  -> *IDN?\n'
received=$(grep -F -- ' -> ' "$root/conversation.log" || true)
if [ "$received" != "$expected" ]; then
  echo "the instrument received:" >&2
  echo "$received" >&2
  echo "expected:" >&2
  echo "$expected" >&2
  exit 1
fi
echo "run_c_client: the instrument received the expected commands"
