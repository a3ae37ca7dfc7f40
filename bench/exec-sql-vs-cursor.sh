#!/usr/bin/env bash
# EXEC_SQL fetch of 100k rows of two columns against an embedded-SQL cursor
# FOR loop over the same rows, both in hvrun on a throw-away database.
# Prints each time (less an empty run's start-up) and the ratio
# EXEC_SQL / cursor loop (target: at most 2).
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

cat > "$work/empty.hvs" <<'HVS'
DECLARE n NUMBER := 0; BEGIN NULL; END;
HVS
cat > "$work/cursor.hvs" <<'HVS'
DECLARE
  n NUMBER := 0;
BEGIN
  FOR x IN (SELECT id, name FROM r) LOOP
    n := n + 1;
  END LOOP;
  TEXT_IO.PUT_LINE(n);
END;
HVS
cat > "$work/exec_sql.hvs" <<'HVS'
DECLARE
  k EXEC_SQL.CURSTYPE := EXEC_SQL.OPEN_CURSOR;
  id NUMBER;
  name VARCHAR2(20);
  n NUMBER := 0;
  e HVS_INTEGER;
BEGIN
  EXEC_SQL.PARSE(k, 'SELECT id, name FROM r');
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

# Best of three wall-clock runs, in milliseconds.
best() {
  local b=
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s%N)
    "$bin/hvrun" --db / "$1" >/dev/null
    t1=$(date +%s%N)
    local ms=$(( (t1 - t0) / 1000000 ))
    if [[ -z $b || $ms -lt $b ]]; then b=$ms; fi
  done
  echo "$b"
}
base=$(best "$work/empty.hvs")
cursor=$(( $(best "$work/cursor.hvs") - base ))
dyn=$(( $(best "$work/exec_sql.hvs") - base ))
echo "rows: $rows (start-up ${base} ms left out)"
echo "cursor FOR loop: ${cursor} ms"
echo "EXEC_SQL fetch:  ${dyn} ms"
awk -v a="$dyn" -v b="$cursor" 'BEGIN { printf "ratio EXEC_SQL / cursor loop: %.2f (target <= 2)\n", (b > 0 ? a / b : 0) }'
