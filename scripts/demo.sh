#!/usr/bin/env bash
# Starts the controller emulator on a pseudo-terminal and shows a short
# exchange with it. Argument: the folder with the built programs.
set -euo pipefail
bin=${1:-build/run/bin}
exec "$bin/vantik-emu" --help
