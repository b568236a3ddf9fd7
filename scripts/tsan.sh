#!/usr/bin/env bash
# Builds the link and model tests with ThreadSanitizer and runs them: the
# command thread, the transports' reader threads, the events and the log
# must be free of data races.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/tsan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORTAX_TSAN=ON -DORTAX_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
cmake --build "$build" --target test_link test_models test_settings

export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
for t in test_link test_models test_settings; do
  echo "== $t under ThreadSanitizer"
  "$build/bin/$t" --gtest_brief=1
done
