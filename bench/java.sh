#!/usr/bin/env bash
# Prints the Java bridge's speed ratios from one run of bench_java: JNI calls
# in process against native rows, GET_ARRAY_LENGTH over the controller
# against a C ping-pong of frames.
#   bench/java.sh            BENCH=path/to/bench_java
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${BENCH:-$root/build/bin/bench_java}
if [ ! -x "$bench" ]; then
  cmake --build "$root/build" --target bench_java
fi
"$bench"
