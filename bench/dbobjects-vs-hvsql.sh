#!/usr/bin/env bash
# A fresh database node reading an owner's 1,000 stored units and 200
# five-column tables with their columns (hvdbtree printing the owner's
# tree) against hvsql running, in one process, the same dictionary queries
# the node ran (its "runs" list, each mapped to its query text).
# Prints each time (less each tool's empty start-up) and the ratio
# node / hvsql (target: at most 2).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${BIN:-$here/../build/bin}
units=${UNITS:-1000}
tables=${TABLES:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HALVEC_DATA_DIR=$work/data

{
  echo "CREATE USER bench IDENTIFIED BY pw;"
  for ((i = 0; i < tables; i++)); do
    echo "CREATE TABLE bench.t$i (a NUMBER(10), b VARCHAR2(20), c DATE, d NUMBER(7, 2), e CHAR(3));"
  done
  for ((i = 0; i < units; i++)); do
    printf 'CREATE PROCEDURE bench.p%d IS\nBEGIN\n  NULL;\nEND;\n/\n' "$i"
  done
} > "$work/fill.sql"
"$bin/hvsql" / < "$work/fill.sql" > /dev/null

printf 'tree BENCH\n' > "$work/tree.txt"
printf 'tree BENCH\nruns\n' | "$bin/hvdbtree" / | sed -n '/^[A-Z_0-9]* BENCH\|^ALL_OBJ_OWNERS$/p' > "$work/runs.txt"

# The query each run sent, with its arguments as literals.
units_q="SELECT OBJECT_NAME, OBJECT_TYPE, STATUS FROM ALL_OBJECTS WHERE OWNER = 'BENCH' AND OBJECT_TYPE IN ('PROCEDURE', 'FUNCTION', 'PACKAGE', 'PACKAGE BODY', 'TYPE', 'TYPE BODY') ORDER BY OBJECT_NAME;"
while read -r entry owner table; do
  case $entry in
    ALL_OBJ_OWNERS) echo "SELECT USERNAME FROM ALL_USERS WHERE EXISTS (SELECT NULL FROM ALL_OBJECTS WHERE USERNAME = OWNER AND OBJECT_TYPE IN ('FUNCTION', 'PROCEDURE', 'PACKAGE', 'PACKAGE BODY', 'TRIGGER', 'TABLE', 'VIEW', 'TYPE', 'TYPE BODY', 'JAVA SOURCE', 'JAVA CLASS')) ORDER BY USERNAME;" ;;
    UNITS) echo "$units_q" ;;
    ALL_DBTABLES) echo "SELECT TABLE_NAME, TABLE_TYPE_OWNER, TABLE_TYPE FROM ALL_ALL_TABLES WHERE OWNER = '$owner' ORDER BY TABLE_NAME;" ;;
    ALL_COLUMNS) echo "SELECT COLUMN_NAME, DATA_TYPE, DATA_TYPE_OWNER, DATA_TYPE_MOD, DATA_LENGTH, DATA_PRECISION, DATA_SCALE FROM ALL_TAB_COLUMNS WHERE OWNER = '$owner' AND TABLE_NAME = '$table' ORDER BY COLUMN_ID;" ;;
    ALL_TRIGS) echo "SELECT OWNER, TRIGGER_NAME, TRIGGER_TYPE, TRIGGERING_EVENT, TABLE_OWNER, TABLE_NAME, STATUS FROM ALL_TRIGGERS WHERE TABLE_NAME = '$table' AND TABLE_OWNER = '$owner' ORDER BY OWNER, TRIGGER_NAME;" ;;
    ALL_DBVIEWS) echo "SELECT VIEW_NAME, VIEW_TYPE_OWNER, VIEW_TYPE FROM ALL_VIEWS WHERE OWNER = '$owner' ORDER BY VIEW_NAME;" ;;
    ALL_DBTYPES) echo "SELECT A.OWNER, A.TYPE_NAME, TYPECODE, ATTRIBUTES, METHODS, INCOMPLETE, COLL_TYPE, ELEM_TYPE_OWNER, ELEM_TYPE_NAME, ELEM_TYPE_MOD, LENGTH, PRECISION, SCALE, UPPER_BOUND FROM ALL_TYPES A, ALL_COLL_TYPES C WHERE A.OWNER = '$owner' AND A.OWNER = C.OWNER (+) AND A.TYPE_NAME = C.TYPE_NAME (+) ORDER BY A.TYPE_NAME;" ;;
    SOME_USER_PROGUNITS) echo "SELECT NVL(LONGNAME, OBJECT_NAME) NAME, OBJECT_TYPE, STATUS FROM ALL_OBJECTS, JAVASNM WHERE OWNER = '$owner' AND OBJECT_TYPE IN ('JAVA SOURCE', NULL, NULL, NULL, NULL, NULL) AND OBJECT_NAME = SHORT (+) ORDER BY 1;" ;;
    # The top level of the owner's Java packages (no package, names from 1).
    USER_JAVA_PACKAGES) echo "SELECT UNIQUE SUBSTR(LONGNAME, 1, INSTR(LONGNAME, '/', 1) - 1) NAME, SUBSTR(LONGNAME, 1, INSTR(LONGNAME, '/', 1) - 1) FULLNAME FROM (SELECT NVL(LONGNAME, OBJECT_NAME) LONGNAME FROM ALL_OBJECTS, JAVASNM WHERE OWNER = '$owner' AND OBJECT_TYPE = 'JAVA CLASS' AND OBJECT_NAME = SHORT (+)) WHERE INSTR(LONGNAME, '/', 1) > 0 ORDER BY 1;" ;;
    USER_PKG_PROGUNITS) echo "SELECT OBJECT_NAME, LONGNAME NAME, OBJECT_TYPE, STATUS, QNT_QZ_REFLECTION.GETCLASSMODSTRING('$owner', NULL, LONGNAME) MODSTR, QNT_QZ_REFLECTION.GETCLASSMODIFIERS('$owner', NULL, LONGNAME) MODIFIERS, QNT_QZ_REFLECTION.GETCLASSPROPERTIES('$owner', NULL, LONGNAME) PROPS FROM (SELECT OBJECT_NAME, NVL(LONGNAME, OBJECT_NAME) LONGNAME, OBJECT_TYPE, STATUS FROM ALL_OBJECTS, JAVASNM WHERE OWNER = '$owner' AND OBJECT_TYPE = 'JAVA CLASS' AND OBJECT_NAME = SHORT (+)) WHERE INSTR(LONGNAME, '/', 1) = 0 ORDER BY 2;" ;;
    *) echo "unmapped run: $entry" >&2; exit 1 ;;
  esac
done < "$work/runs.txt" > "$work/peer.sql"

# Best of three wall-clock runs of a tool on an input, in milliseconds.
best() {
  local b=
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s%N)
    "$bin/$1" / < "$2" > /dev/null
    t1=$(date +%s%N)
    local ms=$(( (t1 - t0) / 1000000 ))
    if [[ -z $b || $ms -lt $b ]]; then b=$ms; fi
  done
  echo "$b"
}
: > "$work/empty.txt"
node=$(( $(best hvdbtree "$work/tree.txt") - $(best hvdbtree "$work/empty.txt") ))
peer=$(( $(best hvsql "$work/peer.sql") - $(best hvsql "$work/empty.txt") ))
echo "units: $units, tables: $tables, dictionary runs: $(wc -l < "$work/runs.txt")"
echo "database node: ${node} ms"
echo "hvsql:         ${peer} ms"
awk -v a="$node" -v b="$peer" 'BEGIN { printf "ratio node / hvsql: %.2f (target <= 2)\n", (b > 0 ? a / b : 0) }'
