#!/usr/bin/env bash
# Build and run every test. --sanitize runs them in an ASan + UBSan build;
# --no-gui builds without the windowed layers (-DQZ_GUI=OFF) and runs what is left.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build="$here/build"
args=()
if [ "${1:-}" = "--sanitize" ]; then
  build="$here/build-sanitize"
  args=(-DQZ_SANITIZE=ON -DQZ_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
elif [ "${1:-}" = "--no-gui" ]; then
  build="$here/build-nogui"
  args=(-DQZ_GUI=OFF -DQZ_BENCH=OFF)
fi
"$here/scripts/setup.sh" "$build" "${args[@]}"
cd "$build"
ctest --output-on-failure -j"$(nproc)"
