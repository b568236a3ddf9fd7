#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# New crash inputs are copied to fuzz/corpus/<target>/ so that the normal
# test run replays them from then on.
#   scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
# The compiler cache serves every clone of the repository alike.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
seconds=${1:-60}

build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORTAX_FUZZ=ON -DORTAX_TESTS=OFF -DORTAX_BENCH=OFF -DORTAX_GUI=OFF >/dev/null
# Only the fuzz targets: the program, the emulator and the client are not
# needed here.
cmake --build "$build" --target fuzz_targets

status=0
for bin in "$build"/bin/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  corpus=fuzz/corpus/$name
  work=$build/work/$name
  mkdir -p "$corpus" "$work"
  echo "fuzzing $name for ${seconds}s"
  if ! "$bin" -max_total_time="$seconds" -max_len=512 -timeout=20 \
      -artifact_prefix="$work/" "$work" "$corpus" >"$build/$name.log" 2>&1; then
    status=1
    echo "$name found a crash:"
    tail -n 40 "$build/$name.log"
    for a in "$work"/crash-* "$work"/timeout-* "$work"/leak-*; do
      [ -f "$a" ] && cp "$a" "$corpus/" && echo "kept $a in $corpus"
    done
  fi
done
exit $status
