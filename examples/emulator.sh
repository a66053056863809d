# Sourced by the example runners: start_emulator <tq482x-emulator> <folder> [options...]
# starts the instrument emulator on a loopback port (its raw socket), its output in the
# folder, and sets emu_pid and port; stop_emulator stops it. Fails when no port is
# announced within five seconds.
start_emulator() {
  local emulator=$1 folder=$2
  shift 2
  "$emulator" --port 0 "$@" > "$folder/emulator.port" &
  emu_pid=$!
  port=""
  for _ in $(seq 1 100); do
    port=$(head -n 1 "$folder/emulator.port" 2>/dev/null || true)
    [ -n "$port" ] && return 0
    sleep 0.05
  done
  echo "the emulator did not start" >&2
  return 1
}

stop_emulator() {
  if [ -n "${emu_pid:-}" ]; then kill "$emu_pid" 2>/dev/null || true; wait "$emu_pid" 2>/dev/null || true; fi
}
