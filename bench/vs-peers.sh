#!/usr/bin/env bash
# Runs the same programs (bench/vs-peers/NAME.hvs, .sql, .lua) in our engine
# (hvrun), in PostgreSQL's procedural language on a throw-away local server,
# in Lua 5.4 and in LuaJIT's interpreter with its compiler off (luajit -joff,
# the same .lua files), checks that all of them print the expected result and
# prints their wall times (best of RUNS, whole process including start-up).
#
#   bench/vs-peers.sh            HVRUN=path/to/hvrun RUNS=5 PG_RUNS=1
#
# Missing peers are installed through scripts/setup.sh --bench-peers.
#
# The server lives in a temporary folder, listens only on a Unix socket there
# and is stopped and removed at the end, also when something fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
progs="$here/vs-peers"
hvrun=${HVRUN:-$root/build/bin/hvrun}
runs=${RUNS:-5}
pg_runs=${PG_RUNS:-1}

die() { echo "vs-peers: $*" >&2; exit 1; }

[ -x "$hvrun" ] || die "no $hvrun (build first: ./test.sh, or set HVRUN)"
need_peers=0
command -v lua5.4 >/dev/null || need_peers=1
command -v luajit >/dev/null || need_peers=1
compgen -G '/usr/lib/postgresql/*/bin/initdb' >/dev/null || [ -x /usr/local/bin/initdb ] || need_peers=1
if [ "$need_peers" = 1 ]; then "$root/scripts/setup.sh" --bench-peers; fi
lua=$(command -v lua5.4 || true)
[ -n "$lua" ] || die "lua5.4 missing (apt-get install lua5.4)"
luajit=$(command -v luajit || true)
[ -n "$luajit" ] || die "luajit missing (apt-get install luajit)"
pgbin=
for d in /usr/lib/postgresql/15/bin /usr/local/bin /usr/lib/postgresql/*/bin; do
  if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then pgbin=$d; break; fi
done
[ -n "$pgbin" ] || die "PostgreSQL (initdb, pg_ctl) not found"
psql=$pgbin/psql
[ -x "$psql" ] || psql=$(command -v psql) || die "psql not found"

# program, expected output
programs=(
  "int_add 50000005000000"
  "num_muladd 625000625000"
  "fib 196418"
  "appends 100000"
  "table 500000500000"
  "calls 1000000"
  "exceptions 100000"
)

tmp=$(mktemp -d /tmp/vs-peers.XXXXXX)
chmod 755 "$tmp"
pgdata=$tmp/data
# The server refuses to run as root: run it as an unprivileged user then.
as_server=()
if [ "$(id -u)" -eq 0 ]; then
  server_user=postgres
  id "$server_user" >/dev/null 2>&1 || server_user=nobody
  as_server=(runuser -u "$server_user" --)
  chown "$server_user" "$tmp"
fi
started=0
cleanup() {
  if [ "$started" = 1 ]; then
    "${as_server[@]}" "$pgbin/pg_ctl" -D "$pgdata" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"${as_server[@]}" "$pgbin/initdb" -D "$pgdata" -A trust -U bench --no-sync >"$tmp/initdb.log" 2>&1 ||
  { cat "$tmp/initdb.log" >&2; die "initdb failed"; }
started=1
"${as_server[@]}" "$pgbin/pg_ctl" -D "$pgdata" -w -l "$tmp/server.log" \
  -o "-k $tmp -c listen_addresses='' -c fsync=off -c shared_buffers=64MB" start >/dev/null ||
  { cat "$tmp/server.log" >&2; die "server start failed"; }

now_us() { local t=${EPOCHREALTIME/./}; echo "$t"; }

# run_timed OUTFILE CMD...: runs CMD with stdout and stderr in OUTFILE; prints
# the wall time in microseconds. A failing command ends the script.
run_timed() {
  local out=$1; shift
  local t0 t1
  t0=$(now_us)
  "$@" >"$out" 2>&1 || { cat "$out" >&2; die "failed: $*"; }
  t1=$(now_us)
  echo $((t1 - t0))
}

# best_of N OUTFILE CMD...: the smallest wall time of N runs, in microseconds.
best_of() {
  local n=$1; shift
  local best= t i
  for ((i = 0; i < n; i++)); do
    t=$(run_timed "$@")
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

psql_file() {
  "$psql" -X -q -h "$tmp" -U bench -d postgres -v ON_ERROR_STOP=1 -f "$1"
}

# The result a run printed: hvrun and Lua print it alone, PostgreSQL as a notice.
result_of() {
  sed -n 's/.*NOTICE: *//p; /NOTICE/!p' "$1" | tr -d ' \r' | grep -v '^$' | tail -1
}

ms() { awk -v u="$1" 'BEGIN { printf "%.1f", u / 1000 }'; }

printf '%-12s %10s %14s %10s %10s %10s %12s %12s\n' program "ours ms" "PostgreSQL ms" "Lua ms" "LuaJIT-i ms" \
  ours/Lua ours/PG ours/LuaJIT-i
worst_lua=0
worst_pg=0
worst_jit=0
met=0
missed=()
for entry in "${programs[@]}"; do
  read -r name expect <<<"$entry"
  ours=$(best_of "$runs" "$tmp/ours.out" "$hvrun" "$progs/$name.hvs")
  [ "$(result_of "$tmp/ours.out")" = "$expect" ] || die "$name: ours printed $(result_of "$tmp/ours.out"), expected $expect"
  luat=$(best_of "$runs" "$tmp/lua.out" "$lua" "$progs/$name.lua")
  [ "$(result_of "$tmp/lua.out")" = "$expect" ] || die "$name: Lua printed $(result_of "$tmp/lua.out"), expected $expect"
  jitt=$(best_of "$runs" "$tmp/jit.out" "$luajit" -joff "$progs/$name.lua")
  [ "$(result_of "$tmp/jit.out")" = "$expect" ] || die "$name: LuaJIT printed $(result_of "$tmp/jit.out"), expected $expect"
  pgt=
  for ((k = 0; k < pg_runs; k++)); do
    # Each run in a fresh database so CREATE FUNCTION starts from nothing.
    "$psql" -X -q -h "$tmp" -U bench -d postgres -c "DROP SCHEMA IF EXISTS public CASCADE; CREATE SCHEMA public" \
      >/dev/null 2>&1
    t=$(run_timed "$tmp/pg.out" psql_file "$progs/$name.sql")
    if [ -z "$pgt" ] || [ "$t" -lt "$pgt" ]; then pgt=$t; fi
  done
  [ "$(result_of "$tmp/pg.out")" = "$expect" ] || die "$name: PostgreSQL printed $(result_of "$tmp/pg.out"), expected $expect"
  rl=$(awk -v a="$ours" -v b="$luat" 'BEGIN { printf "%.2f", a / b }')
  rp=$(awk -v a="$ours" -v b="$pgt" 'BEGIN { printf "%.3f", a / b }')
  rj=$(awk -v a="$ours" -v b="$jitt" 'BEGIN { printf "%.2f", a / b }')
  worst_lua=$(awk -v a="$rl" -v b="$worst_lua" 'BEGIN { print (a > b ? a : b) }')
  worst_pg=$(awk -v a="$rp" -v b="$worst_pg" 'BEGIN { print (a > b ? a : b) }')
  worst_jit=$(awk -v a="$rj" -v b="$worst_jit" 'BEGIN { print (a > b ? a : b) }')
  printf '%-12s %10s %14s %10s %10s %10s %12s %12s\n' "$name" "$(ms "$ours")" "$(ms "$pgt")" "$(ms "$luat")" \
    "$(ms "$jitt")" "$rl" "$rp" "$rj"
  # Targets: ours/Lua at most 1.0, ours/PostgreSQL at most 0.05, ours/LuaJIT's
  # interpreter at most 1.5.
  if awk -v r="$rl" 'BEGIN { exit !(r <= 1.0) }'; then met=$((met + 1)); else missed+=("$name ours/Lua"); fi
  if awk -v r="$rp" 'BEGIN { exit !(r <= 0.05) }'; then met=$((met + 1)); else missed+=("$name ours/PG"); fi
  if awk -v r="$rj" 'BEGIN { exit !(r <= 1.5) }'; then met=$((met + 1)); else missed+=("$name ours/LuaJIT-i"); fi
done

# Start-up: an empty block.
printf 'BEGIN\n  NULL;\nEND;\n/\n' >"$tmp/empty.hvs"
startup=$(best_of "$runs" "$tmp/empty.out" "$hvrun" "$tmp/empty.hvs")
echo
echo "hvrun start-up (empty block): $(ms "$startup") ms"

# Appends are linear in their count: N appends into strings of 25000, and a
# fixed 2M appends into strings of 5000, 12500 and 25000 characters (the
# time per append must not grow with the length of the string).
appends_variant() {  # count length
  local strings=$(($1 / $2))
  sed -e "s/1\.\.4 LOOP/1..$strings LOOP/" -e "s/1\.\.25000 LOOP/1..$2 LOOP/" \
    "$progs/appends.hvs" >"$tmp/appends_$1_$2.hvs"
  local t
  t=$(best_of "$runs" "$tmp/app.out" "$hvrun" "$tmp/appends_$1_$2.hvs")
  [ "$(result_of "$tmp/app.out")" = "$1" ] || die "appends variant $1/$2 printed $(result_of "$tmp/app.out")"
  echo $((t > startup ? t - startup : 0))
}
a1=$(appends_variant 1000000 25000)
a2=$(appends_variant 2000000 25000)
echo "appends (net of start-up): 1M $(ms "$a1") ms, 2M $(ms "$a2") ms, ratio" \
  "$(awk -v a="$a2" -v b="$a1" 'BEGIN { printf "%.2f", b ? a / b : 0 }') (linear: 2)"
l1=$(appends_variant 2000000 5000)
l2=$(appends_variant 2000000 12500)
l3=$(appends_variant 2000000 25000)
echo "2M appends into strings of 5000 / 12500 / 25000 characters: $(ms "$l1") / $(ms "$l2") / $(ms "$l3") ms" \
  "(linear: equal)"
echo
# What debugging support costs while nothing is armed: the same programs as
# stoppable run contexts with one disabled break location.
echo "debugger cost (no break location vs one disabled break location):"
for entry in "${programs[@]}"; do
  read -r name expect <<<"$entry"
  plain=$(best_of "$runs" "$tmp/ours.out" "$hvrun" "$progs/$name.hvs")
  armed=$(best_of "$runs" "$tmp/dbg.out" "$hvrun" --disabled-break "$progs/$name.hvs")
  [ "$(result_of "$tmp/dbg.out")" = "$expect" ] || die "$name: --disabled-break printed $(result_of "$tmp/dbg.out")"
  printf '  %-12s %10s ms %10s ms %+7.1f%%\n' "$name" "$(ms "$plain")" "$(ms "$armed")" \
    "$(awk -v a="$armed" -v b="$plain" 'BEGIN { print (a - b) * 100 / b }')"
done
echo
echo "targets met: $met of $((3 * ${#programs[@]}))${missed:+; missed: $(IFS=,; echo "${missed[*]}" | sed 's/,/, /g')}"
printf 'worst ratio ours/lua: %.2f; worst ratio ours/postgres: %.3f; worst ratio ours/luajit-interp: %.2f\n' \
  "$worst_lua" "$worst_pg" "$worst_jit"
