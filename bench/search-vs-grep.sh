#!/usr/bin/env bash
# The global search's regular-expression find-all over 2,000 units of 200
# lines against grep -nE over the same texts as files, in one run of
# build/bin/bench_global_search (aim: ratio <= 3).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"${1:-$here/build/bin/bench_global_search}"
