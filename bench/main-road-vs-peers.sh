#!/usr/bin/env bash
# The main road, measured in one run on one throw-away database:
#  1. a cursor FOR loop over ROWS rows (default 100,000) typed at the
#     Halvec> prompt, against the same loop run by hvrun --db (target: at
#     most 1.2) and against a PL/pgSQL FOR loop over the same table in a
#     throw-away PostgreSQL (target: at most 1.0);
#  2. CALLS client calls of a stored procedure (through its stub) against
#     as many calls of a client procedure doing the same, both at the prompt
#     (target: at most 3).
# Each time is the best of REPS runs (default 5) less the same script's run
# over no rows or over one call (the first call of a stored procedure
# compiles its block and the procedure in the database), so start-up and
# compiles are left out.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${BIN:-$here/../build/bin}
rows=${ROWS:-100000}
calls=${CALLS:-2000}
reps=${REPS:-5}
. "$here/timing.sh"
. "$here/pg-server.sh"
export HALVEC_DATA_DIR=$work/data HOME=$work
mkdir -p "$HALVEC_DATA_DIR"

cat > "$work/setup.sql" <<SQL
CREATE TABLE r (id NUMBER, name VARCHAR2(20));
CREATE TABLE hits (n NUMBER);
INSERT INTO hits VALUES (0);
CREATE OR REPLACE PROCEDURE bump(p NUMBER) IS BEGIN UPDATE hits SET n = n + p; END;
SQL
"$bin/hvsql" / <"$work/setup.sql" >/dev/null
cat > "$work/fill.hvs" <<HVS
BEGIN
  FOR i IN 1 .. $rows LOOP
    INSERT INTO r VALUES (i, 'name ' || i);
  END LOOP;
  COMMIT;
END;
HVS
"$bin/hvrun" --db / "$work/fill.hvs"

# The loop over the table (WHERE empty) or over none of it.
loop() {  # FILE WHERE
  cat > "$1" <<HVS
DECLARE
  n NUMBER := 0;
BEGIN
  FOR x IN (SELECT id, name FROM r $2) LOOP
    n := n + 1;
  END LOOP;
  TEXT_IO.PUT_LINE(n);
END;
HVS
}
loop "$work/loop.hvs" ""
loop "$work/none.hvs" "WHERE 1 = 0"
# At the prompt the block is followed by a blank line, which sends it.
for f in loop none; do { cat "$work/$f.hvs"; echo; } >"$work/$f.prompt"; done
: >"$work/empty"

prompt_all=$(best_secs "$reps" "$work/loop.prompt" "$bin/halvec")
prompt_none=$(best_secs "$reps" "$work/none.prompt" "$bin/halvec")
hvrun_all=$(best_secs "$reps" "$work/empty" "$bin/hvrun" --db / "$work/loop.hvs")
hvrun_none=$(best_secs "$reps" "$work/empty" "$bin/hvrun" --db / "$work/none.hvs")
prompt_net=$(net "$prompt_all" "$prompt_none")
hvrun_net=$(net "$hvrun_all" "$hvrun_none")
printf 'cursor loop, %d rows: prompt %.3f s, hvrun %.3f s, ratio %s (target <= 1.2)\n' \
  "$rows" "$prompt_net" "$hvrun_net" "$(ratio "$prompt_net" "$hvrun_net")"

pg_start 54391
if [ "$pg_running" = 1 ]; then
  psql() { "${as[@]}" "$pgbin/psql" -X -q -v ON_ERROR_STOP=1 "$@"; }
  psql -c "CREATE TABLE r (id NUMERIC, name VARCHAR(20));
           INSERT INTO r SELECT i, 'name ' || i FROM generate_series(1, $rows) i;" >/dev/null
  psql -c "VACUUM ANALYZE r" >/dev/null
  plpgsql() {  # WHERE
    printf 'DO $$ DECLARE n NUMERIC := 0; x RECORD; BEGIN FOR x IN SELECT id, name FROM r %s LOOP n := n + 1; END LOOP; RAISE NOTICE %s, n; END $$;\n' \
      "$1" "'%'"
  }
  plpgsql "" >"$work/pg_all.sql"
  plpgsql "WHERE 1 = 0" >"$work/pg_none.sql"
  pg_all=$(best_secs "$reps" "$work/pg_all.sql" "${as[@]}" "$pgbin/psql" -X -q)
  pg_none=$(best_secs "$reps" "$work/pg_none.sql" "${as[@]}" "$pgbin/psql" -X -q)
  pg_net=$(net "$pg_all" "$pg_none")
  printf 'cursor loop, %d rows: prompt %.3f s, PL/pgSQL %.3f s, ratio %s (target <= 1.0)\n' \
    "$rows" "$prompt_net" "$pg_net" "$(ratio "$prompt_net" "$pg_net")"
fi

# Calls: the stored procedure through its stub, and a client procedure that
# runs the same statement.
calls_script() {  # FILE CALLEE COUNT
  {
    [ "$2" = local_bump ] && printf 'PROCEDURE local_bump(p NUMBER) IS BEGIN UPDATE hits SET n = n + p; END;\n'
    printf 'BEGIN\n  FOR i IN 1 .. %d LOOP\n    %s(1);\n  END LOOP;\nEND;\n\n' "$3" "$2"
  } >"$1"
}
calls_script "$work/stored_all" bump $((calls + 1))
calls_script "$work/stored_none" bump 1
calls_script "$work/local_all" local_bump $((calls + 1))
calls_script "$work/local_none" local_bump 1
stored_net=$(net "$(best_secs "$reps" "$work/stored_all" "$bin/halvec")" \
                 "$(best_secs "$reps" "$work/stored_none" "$bin/halvec")")
local_net=$(net "$(best_secs "$reps" "$work/local_all" "$bin/halvec")" \
                "$(best_secs "$reps" "$work/local_none" "$bin/halvec")")
printf '%d calls: stored procedure %.3f s, client procedure %.3f s, ratio %s (target <= 3)\n' \
  "$calls" "$stored_net" "$local_net" "$(ratio "$stored_net" "$local_net")"
