# A throw-away PostgreSQL for the vs-peers scripts, sourced by them:
#   . "$here/bench/pg-server.sh"; pg_start PORT
# makes $work (a temporary folder, removed at exit with the server), starts
# the server on a Unix socket there when PostgreSQL is installed, exports
# PGHOST, PGPORT, PGUSER and PGDATABASE, and sets pg_running=1.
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
pg_running=0
pg_cleanup() {
  if [ "$pg_running" = 1 ]; then "${as[@]}" "$pgbin/pg_ctl" -D "$work/pg" -m immediate stop >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap pg_cleanup EXIT

pg_start() {
  if [ -z "$pgbin" ]; then
    echo "PostgreSQL is not installed: psql is skipped" >&2
    return 0
  fi
  "${as[@]}" "$pgbin/initdb" -D "$work/pg" -A trust -U bench --no-sync >/dev/null
  "${as[@]}" "$pgbin/pg_ctl" -D "$work/pg" -l "$work/pg.log" -w \
    -o "-k $work -c listen_addresses='' -c fsync=off -c port=$1" start >/dev/null
  pg_running=1
  export PGHOST="$work" PGPORT="$1" PGUSER=bench PGDATABASE=postgres
}
