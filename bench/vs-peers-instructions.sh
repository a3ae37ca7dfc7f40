#!/usr/bin/env bash
# The interpreter programs of vs-peers.sh (bench/vs-peers/NAME.hvs and .lua)
# counted in instructions instead of wall time: each whole process runs once
# under callgrind (valgrind), ours, Lua 5.4 and LuaJIT's interpreter with its
# compiler off, in the same run. Counts do not move with the load of a busy
# machine, so a change of a few percent shows; the ratios hold the same
# targets as vs-peers.sh (ours/Lua at most 1.0, ours/LuaJIT-i at most 1.5).
# The row "startup" counts a whole process that runs an empty block against
# Lua's on an empty chunk (target: at most 1.5 times Lua's).
#
#   bench/vs-peers-instructions.sh [NAME...|startup]     HVRUN=path/to/hvrun
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
progs="$here/vs-peers"
hvrun=${HVRUN:-$root/build/bin/hvrun}

die() { echo "vs-peers-instructions: $*" >&2; exit 1; }
[ -x "$hvrun" ] || die "no $hvrun (build first, or set HVRUN)"
for t in valgrind lua5.4 luajit; do
  command -v "$t" >/dev/null || die "$t missing (valgrind: apt-get install valgrind; the peers: scripts/setup.sh --bench-peers)"
done

# program, expected output (as in vs-peers.sh)
declare -A expect=(
  [int_add]=50000005000000 [num_muladd]=625000625000 [fib]=196418 [table]=500000500000 [calls]=1000000
  [appends]=100000 [exceptions]=100000
)
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(int_add num_muladd fib table calls startup)

tmp=$(mktemp -d /tmp/vs-peers-instr.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

# count OUT CMD...: the instructions CMD runs (its output in OUT).
count() {
  local out=$1; shift
  valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$tmp/vg.log" "$@" >"$out" 2>&1 ||
    { cat "$out" >&2; die "failed: $*"; }
  sed -n 's/.*refs: *//p' "$tmp/vg.log" | tr -d ', '
}
check() {  # OUT NAME WHO
  local got
  got=$(tr -d ' \r' <"$1" | grep -v '^$' | tail -1)
  [ "$got" = "${expect[$2]}" ] || die "$2: $3 printed $got, expected ${expect[$2]}"
}

printf '%-12s %14s %14s %14s %9s %14s\n' program ours Lua LuaJIT-i ours/Lua ours/LuaJIT-i
met=0
missed=()
targets=0
for name in "${names[@]}"; do
  if [ "$name" = startup ]; then
    printf 'BEGIN\n  NULL;\nEND;\n/\n' >"$tmp/empty.hvs"
    : >"$tmp/empty.lua"
    ours=$(count "$tmp/ours.out" "$hvrun" "$tmp/empty.hvs")
    lua=$(count "$tmp/lua.out" lua5.4 "$tmp/empty.lua")
    rl=$(awk -v a="$ours" -v b="$lua" 'BEGIN { printf "%.2f", a / b }')
    printf '%-12s %14s %14s %14s %9s %14s\n' "$name" "$ours" "$lua" - "$rl" -
    targets=$((targets + 1))
    if awk -v r="$rl" 'BEGIN { exit !(r <= 1.5) }'; then met=$((met + 1)); else missed+=("startup ours/Lua"); fi
    continue
  fi
  [ -n "${expect[$name]:-}" ] || die "no program $name"
  targets=$((targets + 2))
  ours=$(count "$tmp/ours.out" "$hvrun" "$progs/$name.hvs")
  check "$tmp/ours.out" "$name" ours
  lua=$(count "$tmp/lua.out" lua5.4 "$progs/$name.lua")
  check "$tmp/lua.out" "$name" Lua
  jit=$(count "$tmp/jit.out" luajit -joff "$progs/$name.lua")
  check "$tmp/jit.out" "$name" LuaJIT
  rl=$(awk -v a="$ours" -v b="$lua" 'BEGIN { printf "%.2f", a / b }')
  rj=$(awk -v a="$ours" -v b="$jit" 'BEGIN { printf "%.2f", a / b }')
  printf '%-12s %14s %14s %14s %9s %14s\n' "$name" "$ours" "$lua" "$jit" "$rl" "$rj"
  if awk -v r="$rl" 'BEGIN { exit !(r <= 1.0) }'; then met=$((met + 1)); else missed+=("$name ours/Lua"); fi
  if awk -v r="$rj" 'BEGIN { exit !(r <= 1.5) }'; then met=$((met + 1)); else missed+=("$name ours/LuaJIT-i"); fi
done
echo
echo "targets met: $met of $targets${missed:+; missed: $(IFS=,; echo "${missed[*]}" | sed 's/,/, /g')}"
