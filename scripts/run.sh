#!/usr/bin/env bash
# Installs what is missing, builds Ortax and starts it, connected to the
# controller emulator on a pseudo-terminal, so that the program shows a
# working controller on the first try.
#   ORTAX_DEMO=1 scripts/run.sh   the built-in demonstration controller instead
set -euo pipefail
cd "$(dirname "$0")/.."
# The compiler cache serves every clone of the repository alike.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

scripts/deps.sh run

build=build/run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORTAX_TESTS=OFF -DORTAX_BENCH=OFF >/dev/null
cmake --build "$build"

exec scripts/start-ortax.sh "$build/bin"
