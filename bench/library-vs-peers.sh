#!/usr/bin/env bash
# The library commands in one run, net of start-up: `.compile lib` over N
# procedures against hvc compiling the same sources; SAVE and CREATE TEXT of
# 2N units against N. Prints the ratios of wall times (best of REPS runs,
# default 5) and, with valgrind installed, of instruction counts of one run
# each (QZ_BENCH_NO_CALLGRIND=1 leaves those out).
#
#   bench/library-vs-peers.sh [N]    (default 1000)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin="$here/build/bin"
n=${1:-1000}
for t in halvec hvc; do
  [ -x "$bin/$t" ] || { echo "build first: ./test.sh ($t is missing)" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/hvlbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export HALVEC_DATA_DIR="$work/data" HOME="$work"
mkdir -p "$HALVEC_DATA_DIR" "$work/src"
cd "$work"

unit() {
  printf 'PROCEDURE p%d(n IN NUMBER) IS\n  total NUMBER := 0;\nBEGIN\n  FOR i IN 1 .. n LOOP\n    total := total + i;\n  END LOOP;\nEND;\n' "$1"
}
text() { for ((i = 0; i < $1; i++)); do printf '\n\n'; unit "$i"; done; }
text "$n" >"units.hvd"
text $((2 * n)) >"units2.hvd"
for ((i = 0; i < n; i++)); do unit "$i" >"src/p$i.hvs"; done

# The script given as lines, for halvec's standard input.
script() {
  rm -f ./*.hvl
  printf '%s\n' "$@" >script.hvs
}
# Best wall seconds of $reps runs of a command, each without the library
# files of the run before.
. "$here/bench/timing.sh"
reps=${REPS:-5}
before_run() { rm -f ./*.hvl; }
best() { best_secs "$reps" "$input" "$@"; }
# Instructions of one run under callgrind (the same on a busy machine).
instr() {
  rm -f ./*.hvl
  instructions "$input" "$@"
}
input=script.hvs  # halvec's standard input; hvc reads none

# Each measure: the run, less the start-up (and the load before it).
measure() {  # tool: best | instr
  local how=$1
  script "";                                                     local base; base=$($how "$bin/halvec")
  script '.create lib l text units nocompile';                  local l1; l1=$($how "$bin/halvec")
  script '.create lib l text units2 nocompile';                 local l2; l2=$($how "$bin/halvec")
  script '.create lib l text units nocompile' '.compile lib l'; local c1; c1=$($how "$bin/halvec")
  script '.create lib l text units nocompile' '.save lib l';    local s1; s1=$($how "$bin/halvec")
  script '.create lib l text units2 nocompile' '.save lib l';   local s2; s2=$($how "$bin/halvec")
  local hvc; hvc=$(input=/dev/null $how "$bin/hvc" src/*.hvs)
  echo "compile lib: halvec / hvc = $(ratio "$(net "$c1" "$l1")" "$hvc")   (target <= 1.3)"
  echo "save: 2N / N = $(ratio "$(net "$s2" "$l2")" "$(net "$s1" "$l1")")   (target <= 2.2)"
  echo "create text: 2N / N = $(ratio "$(net "$l2" "$base")" "$(net "$l1" "$base")")   (target <= 2.2)"
}
echo "wall, best of $reps:"
measure best
if command -v valgrind >/dev/null && [ -z "${QZ_BENCH_NO_CALLGRIND:-}" ]; then
  echo "instructions (callgrind):"
  measure instr
fi
