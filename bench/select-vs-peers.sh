#!/usr/bin/env bash
# A query's rows shown as a text table: halvec's SELECT of N rows against
# psql's aligned output of the same table, both to /dev/null, in one run and
# net of start-up (each tool's time for the same session without the query
# is taken off), each the best of five runs. Prints the ratio; the target
# is at most 1.5.
#
#   bench/select-vs-peers.sh [N]    (default 100000)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin="$here/build/bin"
n=${1:-100000}
[ -x "$bin/halvec" ] || { echo "build first: ./test.sh (halvec is missing)" >&2; exit 1; }
. "$here/bench/pg-server.sh"
pg_start 54331
command -v psql >/dev/null || { echo "psql is missing: nothing to compare" >&2; exit 1; }
[ "$pg_running" = 1 ] || exit 1
export HALVEC_DATA_DIR="$work/data" HOME="$work"
mkdir -p "$HALVEC_DATA_DIR"

# The same table on both sides: an integer, a fixed-point number, a text.
cat >"$work/make.hvs" <<HVS
CREATE TABLE big (n NUMBER(7), amount NUMBER(9,2), label VARCHAR2(20));
BEGIN
  FOR i IN 1..$n LOOP
    INSERT INTO big VALUES (i, i / 7, 'row ' || i);
  END LOOP;
  COMMIT;
END;
HVS
"$bin/halvec" <"$work/make.hvs" >/dev/null
psql -X -q -c "CREATE TABLE big (n NUMERIC(7), amount NUMERIC(9,2), label VARCHAR(20));
  INSERT INTO big SELECT i, round(i / 7.0, 2), 'row ' || i FROM generate_series(1, $n) i;" >/dev/null

echo "select * from big;" >"$work/select.hvs"
echo "select count(*) from big where n = 0;" >"$work/none.hvs"
# Seconds to run a command with a file on standard input: the best of five
# runs, so that other work on the machine weighs less.
secs() {
  local input=$1; shift
  local t0 t1 t best=""
  for _ in 1 2 3 4 5; do
    t0=$(date +%s.%N)
    "$@" <"$input" >/dev/null 2>&1
    t1=$(date +%s.%N)
    t=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}
echo "select * from big;" >"$work/select.sql"
echo "select count(*) from big where n = 0;" >"$work/none.sql"
h=$(secs "$work/select.hvs" "$bin/halvec")
h0=$(secs "$work/none.hvs" "$bin/halvec")
p=$(secs "$work/select.sql" psql -X)
p0=$(secs "$work/none.sql" psql -X)
hn=$(echo "$h - $h0" | bc -l)
pn=$(echo "$p - $p0" | bc -l)
printf 'SELECT of %d rows: halvec %.3fs, psql %.3fs, ratio %.2f (target <= 1.5)\n' "$n" "$hn" "$pn" \
  "$(echo "$hn / $pn" | bc -l)"
