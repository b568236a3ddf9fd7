#!/usr/bin/env bash
# Starts the controller emulator on a pseudo-terminal and Ortax connected to
# it, in the installation "Emulator" (its own settings folder, so the
# operator's own installations stay as they are). The emulator ends with
# Ortax. Argument: the folder with the built programs.
#   ORTAX_DEMO=1   use the built-in demonstration controller instead
#   ORTAX_EMU=tcp  the emulator as an Ethernet controller (oscilloscope)
set -euo pipefail
bin=${1:-build/run/bin}
shift || true
if [ ! -x "$bin/ortax" ] || [ ! -x "$bin/vantik-emu" ]; then
  echo "start-ortax: $bin/ortax or $bin/vantik-emu missing; build first" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'MSG'
start-ortax: there is no display. On a machine without one, start a virtual
X display and run Ortax on it, for example:
    apt-get install -y xvfb xauth
    xvfb-run -a -s "-screen 0 1280x900x24" scripts/run.sh
(scripts/screenshots.sh takes pictures of the windows that way.)
MSG
  exit 2
fi

data=${ORTAX_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}}
inst="$data/Brell/Emulator"
ini="$inst/Ortax6.ini"
mkdir -p "$inst"

work=$(mktemp -d)
. "$(dirname "$0")/lib/emulator.sh"
# The emulator's control lines (inputs, switches, faults; vantik-emu --help)
# can be written into this pipe while the program runs; their answers are
# appended to the second file. The script keeps the pipe open, so the
# emulator never sees its end.
control="$inst/emulator-control"
answers="$inst/emulator-answers"
cleanup() {
  stop_emulator
  exec 3>&-
  rm -f "$control" "$answers"
  rm -rf "$work"
}
trap cleanup EXIT

# Sets KEY=VALUE in [SECTION] of the settings file, adding what is missing.
set_key() {
  local section=$1 key=$2 value=$3
  touch "$ini"
  # The program writes the file with CR LF and a UTF-8 mark: both are kept,
  # and a line this adds ends like the others.
  awk -v s="[$section]" -v k="$key" -v v="$value" '
    BEGIN { insec = 0; done = 0; eol = ""; bom = "\357\273\277" }
    { line = $0; if (sub(/\r$/, "", line)) eol = "\r"; if (NR == 1 && index(line, bom) == 1) line = substr(line, 4) }
    line ~ /^\[/ { if (insec && !done) { print k "=" v eol; done = 1 } insec = (tolower(line) == tolower(s)) }
    { if (insec && tolower(substr(line, 1, length(k) + 1)) == tolower(k "=")) { if (!done) print k "=" v eol; done = 1; next } print }
    END { if (!done) { if (!insec) print s eol; print k "=" v eol } }
  ' "$ini" >"$ini.new" && mv "$ini.new" "$ini"
}

if [ "${ORTAX_DEMO:-0}" = 1 ]; then
  set_key Options Demo 1
  set_key Options AutoConnect 1
  set_key TConnectForm Secure 0
  echo "Ortax starts with the demonstration controller."
else
  rm -f "$control"
  mkfifo "$control"
  exec 3<>"$control"
  emu_stdin=$control
  emu_out=$answers
  if [ "${ORTAX_EMU:-pty}" = tcp ]; then
    # The Ethernet controller: with its status connection and its
    # oscilloscope ("Steuerung / Optimierung").
    if ! start_emulator "$bin" --tcp 0 --axes 3 --identity PE; then
      echo "start-ortax: the controller emulator did not start" >&2
      exit 1
    fi
    dev="127.0.0.1:$emu_first"
    set_key Vantik InterfaceType 12
    # The connect dialog's Ethernet page and the address it connects to.
    set_key Interface Bahnsteuerung 1
    set_key Interface host "$dev"
  else
    if ! start_emulator "$bin" --pty --axes 3 --identity PE; then
      echo "start-ortax: the controller emulator did not start" >&2
      exit 1
    fi
    dev=$emu_first
    set_key Vantik InterfaceType 1
    set_key Vantik BaudRate 9600
  fi
  set_key Options Demo 0
  set_key Vantik ComName "$dev"
  set_key Options AutoConnect 1
  # This installation serves the emulator: no login before connecting.
  set_key TConnectForm Secure 0
  echo "Controller emulator (3 axes) on $dev; Ortax connects to it at start."
  echo "Its inputs change by control lines, for example (page \"Eingänge/Ausgänge\"):"
  echo "    echo 'digin 1000000000000000' > $control"
  echo "    echo outputs > $control; tail -n 1 $answers"
  echo "(see $bin/vantik-emu --help for every control line)."
fi
echo "Settings of this installation: $ini"
"$bin/ortax" /kennung=Emulator "$@" 3>&-
