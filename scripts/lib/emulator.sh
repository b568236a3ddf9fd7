# Starting and ending the controller emulator from the scripts. Source this
# file; it uses the caller's $work folder (made with mktemp -d) and sets
# $emu_pid and $emu_first.

emu_pid=
emu_first=

# start_emulator BIN_FOLDER ARGS...: starts vantik-emu with ARGS in the
# background and waits (up to 10 s) for its first line: the device path of
# --pty and --card, the port of --tcp. Returns 1 when none came. The
# emulator's control lines come from $emu_stdin (default: none); what it
# writes goes to $emu_out (default: $work/emu.out).
start_emulator() {
  local bin=$1
  shift
  local out=${emu_out:-$work/emu.out}
  "$bin/vantik-emu" "$@" >"$out" <"${emu_stdin:-/dev/null}" &
  emu_pid=$!
  emu_first=
  for _ in $(seq 1 100); do
    emu_first=$(head -n 1 "$out" 2>/dev/null || true)
    [ -n "$emu_first" ] && return 0
    sleep 0.1
  done
  return 1
}

# stop_emulator: ends the emulator started last, if it still runs.
stop_emulator() {
  if [ -n "$emu_pid" ] && kill -0 "$emu_pid" 2>/dev/null; then
    kill -TERM "$emu_pid" 2>/dev/null || true
    wait "$emu_pid" 2>/dev/null || true
  fi
  emu_pid=
}
