#!/usr/bin/env bash
# Starts the controller emulator on a pseudo-terminal and shows a short
# exchange with it. Argument: the folder with the built programs.
# On a terminal the emulator then keeps running until Ctrl+C, and lines
# typed here go to it as control lines (for example "delay 300", "drop 1",
# "hangup"); otherwise the script ends after the demonstration.
set -euo pipefail
bin=${1:-build/run/bin}
emu="$bin/vantik-emu"
if [ ! -x "$emu" ]; then
  echo "demo: $emu not found; build first" >&2
  exit 1
fi

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo; echo "Stopping the emulator."; exit 0' INT TERM

interactive=false
if [ -t 0 ]; then interactive=true; fi

if $interactive; then
  "$emu" --pty --axes 3 --log "$work/protocol.log" >"$work/out" 0<&0 &
else
  "$emu" --pty --axes 3 --log "$work/protocol.log" >"$work/out" </dev/null &
fi
pid=$!

dev=
for _ in $(seq 1 100); do
  dev=$(head -n 1 "$work/out" 2>/dev/null || true)
  [ -n "$dev" ] && break
  sleep 0.1
done
if [ -z "$dev" ]; then
  echo "demo: the emulator did not start" >&2
  exit 1
fi

echo "Controller emulator (3 axes) serves the pseudo-terminal $dev"
echo "A program connects to it like to a serial port: lines end in CR,"
echo "setters (\"!...\") are not answered, each query (\"?...\") gets one line."
echo
echo "Demonstration exchange (> sent, < received):"
"$emu" --probe "$dev" \
  "?ver" "?det" "?pos" "!autostatus 1" "!vel 10 2.5 3" "?vel" \
  "!moa 12.5 -3 40" "?pos" "?statusaxis" "!nosuch 1" "?err" "?err"
echo
echo "The move above lasts two seconds (20 units per second); a little later:"
sleep 2.2
"$emu" --probe "$dev" "?pos" "?statusaxis" "?sysstat" "?pa" "?rtime"
echo
echo "The emulator's protocol of that exchange:"
sed 's/^/  /' "$work/protocol.log"
echo

if $interactive; then
  echo "The emulator keeps running on $dev; connect to it now."
  echo "Type control lines here (see: $emu --help), Ctrl+C ends."
  tail -n +2 -f "$work/out" --pid="$pid" &
  wait "$pid" || true
  pid=
else
  echo "Not on a terminal: the demonstration ends here."
fi
