#!/usr/bin/env bash
# The terminal host and the engine library must run on a machine without Qt:
# neither may name a Qt or QScintilla library among its needed libraries.
# The windowed library must, which shows the check reads the right entries.
set -euo pipefail
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
gui=$1; shift
if ! needed "$gui" | grep -qiE '^lib(Qt|qscintilla)'; then
  echo "FAIL: $gui names no Qt library; the check cannot see one" >&2
  exit 1
fi
status=0
for f in "$@"; do
  if bad=$(needed "$f" | grep -iE '^lib(Qt|qscintilla)'); then
    echo "FAIL: $(basename "$f") needs: $bad" >&2
    status=1
  fi
done
exit $status
