#!/usr/bin/env bash
# The database against its peers in one run: starts a throw-away PostgreSQL on
# a Unix socket in a temporary folder, runs build/bin/bench_db (our cursor and
# statement interfaces, a Halvec block's embedded SQL run by the engine, the
# sqlite3 shell and psql, same work each) and prints
# the ratios (fetch, inserts, and filter, sort and GROUP BY over a NUMBER
# column and over NVL of it); the server and its folder go away at the end,
# whatever happens. Then the same works against the sqlite3 shell counted in
# instructions under callgrind (valgrind), which a busy machine does not
# move: ours inside the measured work only, the shell's whole process less
# its start-up (smaller defaults, as callgrind runs some fifty times slower).
#
#   bench/db-vs-peers.sh [fetch rows] [insert rows]    (defaults 1000000 100000)
#   INSTR_FETCH=200000 INSTR_INSERT=20000   rows of the instruction counts
#   INSTR=0                                  wall times only
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bench="$here/build/bin/bench_db"
[ -x "$bench" ] || { echo "build first: ./test.sh (bench_db is missing)" >&2; exit 1; }

. "$here/bench/pg-server.sh"
pg_start 54329

"$bench" "${1:-1000000}" "${2:-100000}"
if [ "${INSTR:-1}" != 0 ]; then
  "$bench" --instructions "${INSTR_FETCH:-200000}" "${INSTR_INSERT:-20000}"
fi
"$here/bench/long-statements.sh"
