#!/usr/bin/env bash
# Prints the Java bridge's and the remote debugger's speed ratios from one
# run: JNI calls in process against native rows and against the same calls
# from plain C (bench_java), GET_ARRAY_LENGTH over the controller against a
# C ping-pong of frames, and debugger stops resumed by the Java front end
# over loopback against the interpreter's .go and against a bare Java
# loopback round trip of the same bytes (bench_rdbg stops).
#   bench/java.sh            BENCH=path/to/bench_java RDBG=path/to/bench_rdbg
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${BENCH:-$root/build/bin/bench_java}
rdbg=${RDBG:-$root/build/bin/bench_rdbg}
if [ ! -x "$bench" ] || [ ! -x "$rdbg" ]; then
  cmake --build "$root/build" --target bench_java bench_rdbg
fi
"$bench"
"$rdbg" stops
