#!/usr/bin/env bash
# Batch conversion against plain compiles, measured in one run of
# build/bin/bench_convert: 500 version-1 units converted against the
# converted units compiled (aim: ratio <= 3), and a unit with 20,000 items
# against one with 10,000 (aim: <= 2.5; nothing grows quadratically).
#
# With --instructions the same runs are counted in instructions under
# callgrind (only the timed work: the batch conversion, the peer's compiles),
# which a shared machine does not disturb. Both sides run after one untimed
# conversion of their units, so both are measured warm.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = "--instructions" ]; then
  bin=${2:-$here/build/bin/bench_convert}
  count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "--toggle-collect=$2" "$bin" \
      --benchmark_filter="$1" 2>&1 | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
  }
  batch='*convertBatch*'
  c500=$(count '^BM_Convert500' "$batch")
  p500=$(count '^BM_Compile500' '*compileEach*')
  i10=$(count '^BM_ConvertItems/10000' "$batch")
  i20=$(count '^BM_ConvertItems/20000' "$batch")
  python3 - "$c500" "$p500" "$i10" "$i20" <<'PY'
import sys
c500, p500, i10, i20 = (int(a) for a in sys.argv[1:])
print(f"[instructions] convert 500 units {c500:,}, compile them {p500:,}: ratio {c500 / p500:.2f} (aim <= 3)")
print(f"[instructions] 20,000 items {i20:,}, 10,000 items {i10:,}: ratio {i20 / i10:.2f} (aim <= 2.5)")
PY
  exit 0
fi
bin=${1:-$here/build/bin/bench_convert}
json=$("$bin" --benchmark_format=json 2>/dev/null)
python3 - "$json" <<'PY'
import json, sys
benches = json.loads(sys.argv[1])["benchmarks"]
# Wall time, and the process's CPU time beside it: on a loaded machine the
# wall time of the longer run takes more waiting.
for key in ("real_time", "cpu_time"):
    runs = {b["name"]: b[key] for b in benches}
    def get(prefix):
        return next(v for k, v in runs.items() if k.startswith(prefix))
    c500, p500 = get("BM_Convert500"), get("BM_Compile500")
    i10, i20 = get("BM_ConvertItems/10000"), get("BM_ConvertItems/20000")
    print(f"[{key}] convert 500 units {c500:.1f} ms, compile them {p500:.1f} ms: ratio {c500 / p500:.2f} (aim <= 3)")
    print(f"[{key}] 20,000 items {i20:.1f} ms, 10,000 items {i10:.1f} ms: ratio {i20 / i10:.2f} (aim <= 2.5)")
PY
