#!/usr/bin/env bash
# Batch conversion against plain compiles, measured in one run of
# build/bin/bench_convert: 500 version-1 units converted against the
# converted units compiled (aim: ratio <= 3), and a unit with 20,000 items
# against one with 10,000 (aim: <= 2.5; nothing grows quadratically).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$here/build/bin/bench_convert}
json=$("$bin" --benchmark_format=json 2>/dev/null)
python3 - "$json" <<'PY'
import json, sys
runs = {b["name"]: b["real_time"] for b in json.loads(sys.argv[1])["benchmarks"]}
def get(prefix):
    return next(v for k, v in runs.items() if k.startswith(prefix))
c500, p500 = get("BM_Convert500"), get("BM_Compile500")
i10, i20 = get("BM_ConvertItems/10000"), get("BM_ConvertItems/20000")
print(f"convert 500 units {c500:.1f} ms, compile them {p500:.1f} ms: ratio {c500 / p500:.2f} (aim <= 3)")
print(f"20,000 items {i20:.1f} ms, 10,000 items {i10:.1f} ms: ratio {i20 / i10:.2f} (aim <= 2.5)")
PY
