#!/bin/sh
# refresh.sh HVSQL HVDBTREE: the fixture into a fresh database, then the
# refresh script through hvdbtree; its output must be refresh.expected.
set -e
here=$(dirname "$0")
HALVEC_DATA_DIR=$(mktemp -d)
export HALVEC_DATA_DIR
trap 'rm -rf "$HALVEC_DATA_DIR"' EXIT
"$1" / < "$here/fixture.sql" > /dev/null
"$2" / < "$here/refresh.txt" > "$HALVEC_DATA_DIR/out.txt"
diff -u "$here/refresh.expected" "$HALVEC_DATA_DIR/out.txt"
