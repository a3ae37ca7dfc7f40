#!/usr/bin/env bash
# The database against its peers in one run: starts a throw-away PostgreSQL on
# a Unix socket in a temporary folder, runs build/bin/bench_db (our cursor and
# statement interfaces, a Halvec block's embedded SQL run by the engine, the
# sqlite3 shell and psql, same work each) and prints
# the ratios (fetch, inserts, and filter, sort and GROUP BY over a NUMBER
# column and over NVL of it); the server and its folder go away at the end,
# whatever happens.
#
#   bench/db-vs-peers.sh [fetch rows] [insert rows]    (defaults 1000000 100000)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bench="$here/build/bin/bench_db"
[ -x "$bench" ] || { echo "build first: ./test.sh (bench_db is missing)" >&2; exit 1; }

pgbin=""
for d in /usr/lib/postgresql/*/bin; do [ -x "$d/initdb" ] && pgbin="$d"; done
if [ -z "$pgbin" ] && command -v initdb >/dev/null 2>&1; then pgbin=$(dirname "$(command -v initdb)"); fi

work=$(mktemp -d "${TMPDIR:-/tmp}/hvbench.XXXXXX")
# The server refuses to run as root: then it runs as the postgres user.
as=()
if [ "$(id -u)" = 0 ]; then
  as=(runuser -u postgres --)
  chown postgres "$work"
fi
started=0
cleanup() {
  if [ "$started" = 1 ]; then "${as[@]}" "$pgbin/pg_ctl" -D "$work/pg" -m immediate stop >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

if [ -n "$pgbin" ]; then
  "${as[@]}" "$pgbin/initdb" -D "$work/pg" -A trust -U bench --no-sync >/dev/null
  "${as[@]}" "$pgbin/pg_ctl" -D "$work/pg" -l "$work/pg.log" -w \
    -o "-k $work -c listen_addresses='' -c fsync=off -c port=54329" start >/dev/null
  started=1
  export PGHOST="$work" PGPORT=54329 PGUSER=bench PGDATABASE=postgres
else
  echo "PostgreSQL is not installed: psql is skipped" >&2
fi

"$bench" "${1:-1000000}" "${2:-100000}"
