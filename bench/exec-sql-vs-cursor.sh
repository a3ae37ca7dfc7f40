#!/usr/bin/env bash
# EXEC_SQL fetch of 100k rows of two columns against an embedded-SQL cursor
# FOR loop over the same rows, both in hvrun on a throw-away database.
# Prints each time (best of REPS runs, default 5, less an empty run's
# start-up) and the ratio EXEC_SQL / cursor loop (target: at most 2); with
# valgrind installed also the instructions per row of each loop and their
# ratio (QZ_BENCH_NO_CALLGRIND=1 leaves those out).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${BIN:-$here/../build/bin}
rows=${ROWS:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HALVEC_DATA_DIR=$work/data

printf 'CREATE TABLE r (id NUMBER, name VARCHAR2(20));\n' | "$bin/hvsql" / >/dev/null
cat > "$work/fill.hvs" <<HVS
BEGIN
  FOR i IN 1 .. $rows LOOP
    INSERT INTO r VALUES (i, 'name ' || i);
  END LOOP;
END;
HVS
"$bin/hvrun" --db / "$work/fill.hvs"

# Each loop over the table, and over no rows of it (its start-up, compile
# and statement set-up, left out of its time).
loops() {  # NAME WHERE
  cat > "$work/cursor$1.hvs" <<HVS
DECLARE
  n NUMBER := 0;
BEGIN
  FOR x IN (SELECT id, name FROM r $2) LOOP
    n := n + 1;
  END LOOP;
  TEXT_IO.PUT_LINE(n);
END;
HVS
  cat > "$work/exec_sql$1.hvs" <<HVS
DECLARE
  k EXEC_SQL.CURSTYPE := EXEC_SQL.OPEN_CURSOR;
  id NUMBER;
  name VARCHAR2(20);
  n NUMBER := 0;
  e HVS_INTEGER;
BEGIN
  EXEC_SQL.PARSE(k, 'SELECT id, name FROM r $2');
  EXEC_SQL.DEFINE_COLUMN(k, 1, id);
  EXEC_SQL.DEFINE_COLUMN(k, 2, name, 20);
  e := EXEC_SQL.EXECUTE(k);
  WHILE EXEC_SQL.FETCH_ROWS(k) > 0 LOOP
    EXEC_SQL.COLUMN_VALUE(k, 1, id);
    EXEC_SQL.COLUMN_VALUE(k, 2, name);
    n := n + 1;
  END LOOP;
  TEXT_IO.PUT_LINE(n);
END;
HVS
}
loops "" ""
loops _none "WHERE 1 = 0"

. "$here/timing.sh"
reps=${REPS:-5}
run() { "$bin/hvrun" --db / "$1"; }
wall() { best_secs "$reps" /dev/null run "$work/$1.hvs"; }
instr() { instructions /dev/null "$bin/hvrun" --db / "$work/$1.hvs"; }
# A loop's cost: its run less its run over no rows.
measure() {  # how loop
  net "$($1 "$2")" "$($1 "${2}_none")"
}
ms() { printf '%.0f' "$(echo "$1 * 1000" | bc -l)"; }
cursor=$(measure wall cursor)
dyn=$(measure wall exec_sql)
echo "rows: $rows (each loop less its run over no rows, best of $reps)"
echo "cursor FOR loop: $(ms "$cursor") ms"
echo "EXEC_SQL fetch:  $(ms "$dyn") ms"
echo "ratio EXEC_SQL / cursor loop: $(ratio "$dyn" "$cursor") (target <= 2)"

if command -v valgrind >/dev/null && [ -z "${QZ_BENCH_NO_CALLGRIND:-}" ]; then
  icursor=$(measure instr cursor)
  idyn=$(measure instr exec_sql)
  echo "instructions per row (callgrind): cursor loop $((icursor / rows)), EXEC_SQL $((idyn / rows))"
  echo "ratio by instructions: $(ratio "$idyn" "$icursor")"
fi
