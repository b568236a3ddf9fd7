#!/usr/bin/env bash
# Installs what is missing, builds Ortax and starts it on its built-in
# default. Until the operator's program is built, this starts the controller
# emulator on a pseudo-terminal and shows a short exchange with it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh run

build=build/run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORTAX_TESTS=OFF -DORTAX_BENCH=OFF >/dev/null
cmake --build "$build"

exec scripts/demo.sh "$build/bin"
