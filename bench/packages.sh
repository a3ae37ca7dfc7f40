#!/usr/bin/env bash
# Prints the built-in packages' speed ratios from one run of bench_packages:
# native row calls against Lua 5.4, GET_LINE against getline, PUT_LINE
# against ofstream, start-up with every image against STANDARD alone.
#   bench/packages.sh            BENCH=path/to/bench_packages
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${BENCH:-$root/build/bin/bench_packages}
if [ ! -x "$bench" ]; then
  "$root/scripts/setup.sh" --bench-peers
  cmake -S "$root" -B "$root/build" >/dev/null
  cmake --build "$root/build" --target bench_packages
fi
"$bench"
