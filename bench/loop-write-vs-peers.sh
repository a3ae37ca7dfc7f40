#!/usr/bin/env bash
# A write inside an open query loop, measured in one run on one throw-away
# database: a cursor FOR loop over ROWS rows (default 1,000,000) typed at
# the Halvec> prompt, alone and with one INSERT into another table at its
# first row, in wall time (best of REPS runs, default 3) and peak resident
# memory; the write's ratio against the loop alone (target: at most 1.3,
# memory well below the rows' size); then the same two loops in PL/pgSQL on
# a throw-away PostgreSQL beside ours (its server process's peak memory).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${BIN:-$here/../build/bin}
rows=${ROWS:-1000000}
reps=${REPS:-3}
. "$here/timing.sh"
. "$here/pg-server.sh"
export HALVEC_DATA_DIR=$work/data HOME=$work
mkdir -p "$HALVEC_DATA_DIR"

# ROWS rows of a number and 48 bytes of text, made by the database itself.
{
  echo "CREATE TABLE digits (n NUMBER);"
  for d in 0 1 2 3 4 5 6 7 8 9; do echo "INSERT INTO digits VALUES ($d);"; done
  echo "CREATE TABLE items (n NUMBER, pad VARCHAR2(100));"
  echo "CREATE TABLE item_log (n NUMBER);"
  echo "INSERT INTO items SELECT a.n*100000+b.n*10000+c.n*1000+d.n*100+e.n*10+f.n, RPAD('x', 48, 'x')
        FROM digits a, digits b, digits c, digits d, digits e, digits f
        WHERE a.n*100000+b.n*10000+c.n*1000+d.n*100+e.n*10+f.n < $rows;"
  echo "COMMIT;"
} >"$work/setup.sql"
"$bin/hvsql" / <"$work/setup.sql" >/dev/null

# The loop, with WRITE run at its first row; a blank line sends the block.
loop() {  # FILE WRITE
  printf 'DECLARE k NUMBER := 0;\nBEGIN\n  FOR r IN (SELECT n, pad FROM items) LOOP\n    IF k = 0 THEN %s END IF;\n    k := k + 1;\n  END LOOP;\n  TEXT_IO.PUT_LINE(k);\n  ROLLBACK;\nEND;\n\n' "$2" >"$1"
}
loop "$work/alone.prompt" "NULL;"
loop "$work/write.prompt" "INSERT INTO item_log VALUES (r.n);"
# Peak resident KB of one run.
peak_kb() {  # INPUT CMD...
  local input=$1; shift
  /usr/bin/time -f %M -o "$work/peak" "$@" <"$input" >/dev/null 2>&1 || true
  cat "$work/peak"
}
alone=$(best_secs "$reps" "$work/alone.prompt" "$bin/halvec")
write=$(best_secs "$reps" "$work/write.prompt" "$bin/halvec")
alone_kb=$(peak_kb "$work/alone.prompt" "$bin/halvec")
write_kb=$(peak_kb "$work/write.prompt" "$bin/halvec")
printf 'query loop, %d rows: alone %.3f s %d KB, one write %.3f s %d KB, ratio %s (target <= 1.3)\n' \
  "$rows" "$alone" "$alone_kb" "$write" "$write_kb" "$(ratio "$write" "$alone")"

pg_start 54393
if [ "$pg_running" = 1 ]; then
  psql() { "${as[@]}" "$pgbin/psql" -X -q -v ON_ERROR_STOP=1 "$@"; }
  psql -c "CREATE TABLE items (n NUMERIC, pad VARCHAR(100)); CREATE TABLE item_log (n NUMERIC);
           INSERT INTO items SELECT i, repeat('x', 48) FROM generate_series(0, $rows - 1) i;" >/dev/null
  psql -c "VACUUM ANALYZE items" >/dev/null
  plpgsql() {  # FILE WRITE
    printf 'DO $$ DECLARE k NUMERIC := 0; r RECORD; BEGIN FOR r IN SELECT n, pad FROM items LOOP IF k = 0 THEN %s END IF; k := k + 1; END LOOP; RAISE NOTICE %s, k; END $$;\nTRUNCATE item_log;\n' \
      "$2" "'%'" >"$1"
  }
  plpgsql "$work/pg_alone.sql" "NULL;"
  plpgsql "$work/pg_write.sql" "INSERT INTO item_log VALUES (r.n);"
  pg_alone=$(best_secs "$reps" "$work/pg_alone.sql" "${as[@]}" "$pgbin/psql" -X -q)
  pg_write=$(best_secs "$reps" "$work/pg_write.sql" "${as[@]}" "$pgbin/psql" -X -q)
  # The server process's peak resident memory, read by itself after the loop
  # (shared buffers it touched included).
  pg_kb() {  # FILE
    { cat "$1"; echo "SELECT substring(pg_read_file('/proc/self/status') FROM 'VmHWM:\s*(\d+)');"; } |
      psql -At 2>/dev/null | tail -1
  }
  pg_alone_kb=$(pg_kb "$work/pg_alone.sql")
  pg_write_kb=$(pg_kb "$work/pg_write.sql")
  printf 'query loop, %d rows: PostgreSQL alone %.3f s %s KB, one write %.3f s %s KB; ours against it: alone %s, one write %s\n' \
    "$rows" "$pg_alone" "$pg_alone_kb" "$pg_write" "$pg_write_kb" "$(ratio "$alone" "$pg_alone")" "$(ratio "$write" "$pg_write")"
fi
