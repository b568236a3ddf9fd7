#!/usr/bin/env bash
# Builds the core tests with ThreadSanitizer and runs them: the
# command thread, the transports' reader threads, the events, the log, the
# language store and the application's polling, keep-alive and connection
# session threads must be free of data races. Only the test programs it runs
# (and the emulator and client they start) are built, without the windows.
set -euo pipefail
cd "$(dirname "$0")/.."
# The compiler cache serves every clone of the repository alike.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

build=build/tsan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORTAX_TSAN=ON -DORTAX_BENCH=OFF -DORTAX_GUI=OFF \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
suites=(test_platform test_transport test_link test_models test_settings test_app test_automation test_scope test_capi)
cmake --build "$build" --target "${suites[@]}"

export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
for t in "${suites[@]}"; do
  echo "== $t under ThreadSanitizer"
  "$build/bin/$t" --gtest_brief=1
done
