#!/bin/sh
# refresh.sh HVSQL HVDBTREE [CASE]: CASE.sql (fixture.sql for the refresh
# case) into a fresh database when there is one, then CASE.txt through
# hvdbtree; its output must be CASE.expected. CASE defaults to refresh.
set -e
here=$(dirname "$0")
case=${3:-refresh}
setup="$here/$case.sql"
[ "$case" = refresh ] && setup="$here/fixture.sql"
HALVEC_DATA_DIR=$(mktemp -d)
export HALVEC_DATA_DIR
trap 'rm -rf "$HALVEC_DATA_DIR"' EXIT
if [ -f "$setup" ]; then "$1" / < "$setup" > /dev/null; fi
"$2" / < "$here/$case.txt" > "$HALVEC_DATA_DIR/out.txt"
diff -u "$here/$case.expected" "$HALVEC_DATA_DIR/out.txt"
