# Wall-time helpers for the bench scripts, sourced by them.
#   best_secs REPS INPUT CMD...  the best wall seconds of REPS runs of CMD
#                                with INPUT on standard input (one run of a
#                                fraction of a second is mostly noise); a
#                                function before_run, when the script
#                                defines one, runs before each run
#   instructions INPUT CMD...    the instructions callgrind counts in one
#                                run of CMD (the same on a busy machine)
#   net A B                      A - B
#   ratio A B                    A / B to two places
best_secs() {
  local reps=$1 input=$2; shift 2
  local best="" t0 t1 t i
  for ((i = 0; i < reps; i++)); do
    if declare -F before_run >/dev/null; then before_run; fi
    t0=$(date +%s.%N)
    "$@" <"$input" >/dev/null 2>&1 || true
    t1=$(date +%s.%N)
    t=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}
instructions() {
  local input=$1; shift
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null <"$input" |
    sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
}
net() { echo "$1 - $2" | bc -l; }
ratio() { echo "scale=2; $1 / $2" | bc -l; }
