#!/usr/bin/env bash
# hvsql's memory and time per input byte: one statement holding a long
# literal, at two sizes; the growth between them divided by the growth of
# the input (target: a small constant, <= 16 bytes of memory per byte).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
hvsql=${HVSQL:-$here/build/bin/hvsql}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
measure() {  # MB -> "kilobytes seconds"
  python3 -c "import sys; sys.stdout.write(\"SELECT LENGTH('\" + 'x' * ($1 << 20) + \"') FROM dual;\n\")" > "$work/in.sql"
  HALVEC_DATA_DIR="$work/data" /usr/bin/time -f "%M %e" "$hvsql" < "$work/in.sql" 2>&1 >/dev/null | tail -1
}
read -r k1 t1 <<<"$(measure 8)"
read -r k2 t2 <<<"$(measure 40)"
python3 - "$k1" "$t1" "$k2" "$t2" <<'PY'
import sys
k1, t1, k2, t2 = (float(x) for x in sys.argv[1:])
per_byte = (k2 - k1) * 1024 / ((40 - 8) << 20)
print(f"hvsql: {per_byte:.1f} bytes of memory per input byte (target <= 16: {'met' if per_byte <= 16 else 'not met'}),"
      f" {(t2 - t1) / 32:.3f} s per MB")
PY
