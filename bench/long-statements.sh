#!/usr/bin/env bash
# Long statements against the sqlite3 shell in one run: a 100,000-item IN
# list and a sum of 10,000 terms, each sent whole to hvsql and to the shell;
# each side's start-up (the same program on a one-row SELECT) is taken off
# its time, so the ratio is of the statement's own work (our rewriting, the
# storage's prepare and the run). Best of 3 runs each. Target: 3.
#   bench/long-statements.sh [items] [terms]    (defaults 100000 10000)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
hvsql="$here/build/bin/hvsql"
[ -x "$hvsql" ] || { echo "build first: ./test.sh (hvsql is missing)" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 shell: not installed, skipped"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HALVEC_DATA_DIR="$work/data"
items=${1:-100000}
terms=${2:-10000}
python3 - "$work" "$items" "$terms" <<'PY'
import sys
work, items, terms = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
lst = ','.join(str(i) for i in range(items))
open(f'{work}/in.sql', 'w').write(f'SELECT COUNT(*) FROM dual WHERE {items - 1} IN ({lst});\n')
open(f'{work}/in.sqlite', 'w').write(f'SELECT COUNT(*) WHERE {items - 1} IN ({lst});\n')
s = '+'.join(['1'] * terms)
open(f'{work}/sum.sql', 'w').write(f'SELECT {s} AS s FROM dual;\n')
open(f'{work}/sum.sqlite', 'w').write(f'SELECT {s} AS s;\n')
open(f'{work}/one.sql', 'w').write('SELECT 1 FROM dual;\n')
open(f'{work}/one.sqlite', 'w').write('SELECT 1;\n')
PY
"$hvsql" / < "$work/one.sql" >/dev/null  # the database made before anything is timed
best() {  # best of 3 wall times of: program < file
  local b=""
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s.%N); "$1" "${@:3}" < "$2" >/dev/null 2>&1 || true; t1=$(date +%s.%N)
    b=$(python3 -c "t=$t1-$t0; b='$b'; print(t if not b or t < float(b) else b)")
  done
  echo "$b"
}
oursOne=$(best "$hvsql" "$work/one.sql" /)
theirsOne=$(best sqlite3 "$work/one.sqlite")
printf '%-22s %10s %10s %7s\n' work ours sqlite3 ratio
for w in in sum; do
  ours=$(best "$hvsql" "$work/$w.sql" /)
  theirs=$(best sqlite3 "$work/$w.sqlite")
  python3 -c "
o=max($ours-$oursOne,1e-4); t=max($theirs-$theirsOne,1e-4)
name={'in':'IN list of $items','sum':'sum of $terms terms'}['$w']
print('%-22s %9.3fs %9.3fs %7.2f' % (name, o, t, o/t))"
done
echo "(the shell refuses the sum: its expression depth ends at 1000; we run it)"
sqlite3 < "$work/sum.sqlite" 2>&1 | head -1 | sed 's/^/  sqlite3: /'
