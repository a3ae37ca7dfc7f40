#!/usr/bin/env bash
# The library commands in one run, net of start-up: `.compile lib` over N
# procedures against hvc compiling the same sources; SAVE and CREATE TEXT of
# 2N units against N. Prints the ratios.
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

# Seconds to run halvec over a script given as lines.
run() {
  rm -f ./*.hvl
  printf '%s\n' "$@" >script.hvs
  local t0 t1
  t0=$(date +%s.%N)
  "$bin/halvec" <script.hvs >/dev/null 2>&1 || true
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}
net() { echo "$1 - $2" | bc -l; }
ratio() { echo "scale=2; $1 / $2" | bc -l; }

base=$(run "")
load1=$(net "$(run '.create lib l text units nocompile')" "$base")
load2=$(net "$(run '.create lib l text units2 nocompile')" "$base")
compile=$(net "$(run '.create lib l text units nocompile' '.compile lib l')" "$(net "$load1" "-$base")")
save1=$(net "$(run '.create lib l text units nocompile' '.save lib l')" "$(net "$load1" "-$base")")
save2=$(net "$(run '.create lib l text units2 nocompile' '.save lib l')" "$(net "$load2" "-$base")")
t0=$(date +%s.%N)
"$bin/hvc" src/*.hvs >/dev/null 2>&1 || true
t1=$(date +%s.%N)
hvc=$(echo "$t1 - $t0" | bc -l)
echo "compile lib: halvec / hvc = $(ratio "$compile" "$hvc")   (target <= 1.3)"
echo "save: 2N / N = $(ratio "$save2" "$save1")   (target <= 2.2)"
echo "create text: 2N / N = $(ratio "$load2" "$load1")   (target <= 2.2)"
