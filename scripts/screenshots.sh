#!/usr/bin/env bash
# Takes pictures of the main window (German and English) and the protocol
# window on a virtual X display, connected to the controller emulator.
# Output: build/screenshots/*.png
set -euo pipefail
cd "$(dirname "$0")/.."
# The compiler cache serves every clone of the repository alike.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

scripts/deps.sh run
missing=()
for p in xvfb xauth; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=(); [ "$(id -u)" -ne 0 ] && SUDO=(sudo)
  "${SUDO[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build=build/run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORTAX_TESTS=OFF -DORTAX_BENCH=OFF >/dev/null
cmake --build "$build" --target ortax-screenshot vantik-emu

out=build/screenshots
mkdir -p "$out"
work=$(mktemp -d)
export ORTAX_DATA_DIR="$work/data"
. scripts/lib/emulator.sh
cleanup() {
  stop_emulator
  rm -rf "$work"
}
trap cleanup EXIT

shoot() {  # language, file, extra args
  start_emulator "$build/bin" --pty --axes 3 || { echo "screenshots: the emulator did not start" >&2; exit 1; }
  xvfb-run -a -s "-screen 0 1280x900x24" env QT_QPA_PLATFORM=xcb \
    "$build/bin/ortax-screenshot" --port "$emu_first" --language "$1" --out "$out/$2" "${@:3}"
  stop_emulator
  echo "$out/$2"
}

# The operator's way through the program, over a pseudo-terminal (ending
# with the emulator pulled away) and over TCP.
scenario() {  # language, folder, front end
  mkdir -p "$2"
  if [ "$3" = tcp ]; then
    start_emulator "$build/bin" --tcp 0 --axes 3 || { echo "screenshots: the emulator did not start" >&2; exit 1; }
    args=(--tcp "127.0.0.1:$emu_first")
  else
    start_emulator "$build/bin" --pty --axes 3 || { echo "screenshots: the emulator did not start" >&2; exit 1; }
    args=(--port "$emu_first" --emu-pid "$emu_pid")
  fi
  xvfb-run -a -s "-screen 0 1280x900x24" env QT_QPA_PLATFORM=xcb \
    "$build/bin/ortax-screenshot" --language "$1" --scenario "$2" "${args[@]}"
  stop_emulator
}

scenario Deutsch "$out/pty" pty
scenario English "$out/tcp" tcp

shoot Deutsch main-deu.png --prot-out "$out/prot-deu.png"
shoot English main-eng.png
shoot Francais main-fra.png
