#!/usr/bin/env bash
# The interpreter against its peers in one run, net of start-up (each tool's
# time for an empty input is taken off; every time is the best of three
# runs): N `BEGIN NULL; END;` blocks through halvec, hvsql and psql DO blocks
# (a throw-away PostgreSQL on a Unix socket); N no-op dot commands against
# psql meta-commands; 2N lines against N; a program run by .execute against
# hvrun; N stop-and-.go cycles against N trivial blocks. Prints the ratios.
#
#   bench/interp-vs-peers.sh [N]    (default 10000)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin="$here/build/bin"
n=${1:-10000}
for t in halvec hvsql hvrun; do
  [ -x "$bin/$t" ] || { echo "build first: ./test.sh ($t is missing)" >&2; exit 1; }
done

. "$here/bench/pg-server.sh"
pg_start 54330
export HALVEC_DATA_DIR="$work/data" HOME="$work"
mkdir -p "$HALVEC_DATA_DIR"

# Seconds to run a command with a file on standard input: the best of
# three runs, so that a busy moment of the machine does not count.
. "$here/bench/timing.sh"
secs() { best_secs 3 "$@"; }

: >"$work/empty"
blocks() { for ((i = 0; i < $1; i++)); do echo "BEGIN NULL; END;"; done; }
blocks "$n" >"$work/blocks.hvs"
blocks $((2 * n)) >"$work/blocks2.hvs"
for ((i = 0; i < n; i++)); do echo "BEGIN NULL; END;"; echo "/"; done >"$work/blocks.sql"
for ((i = 0; i < n; i++)); do echo "DO \$\$BEGIN NULL; END\$\$;"; done >"$work/do.sql"
for ((i = 0; i < n; i++)); do echo ".help command go"; done >"$work/dots.hvs"
for ((i = 0; i < n; i++)); do echo "\\set x 1"; done >"$work/meta.sql"

base_h=$(secs "$work/empty" "$bin/halvec")
base_s=$(secs "$work/empty" "$bin/hvsql")
h=$(net "$(secs "$work/blocks.hvs" "$bin/halvec")" "$base_h")
h2=$(net "$(secs "$work/blocks2.hvs" "$bin/halvec")" "$base_h")
s=$(net "$(secs "$work/blocks.sql" "$bin/hvsql")" "$base_s")
d=$(net "$(secs "$work/dots.hvs" "$bin/halvec")" "$base_h")
echo "blocks: halvec / hvsql = $(ratio "$h" "$s")   (target <= 1.5)"
echo "lines: 2N / N = $(ratio "$h2" "$h")   (target <= 2.2)"
if [ "$pg_running" = 1 ]; then
  base_p=$(secs "$work/empty" psql -q)
  p=$(net "$(secs "$work/do.sql" psql -q)" "$base_p")
  m=$(net "$(secs "$work/meta.sql" psql -q)" "$base_p")
  echo "blocks: halvec / psql DO = $(ratio "$h" "$p")"
  echo "dot commands: halvec / psql meta-commands = $(ratio "$d" "$m")   (target <= 3)"
fi

# A program run by .execute against hvrun: fib's block made a procedure.
prog="$here/bench/vs-peers/fib.hvs"
{ grep -v '^--' "$prog" | grep -v '^/$' | sed '0,/^DECLARE$/s//PROCEDURE bench_main IS/'
  echo ".execute procedure bench_main"; } >"$work/exec.hvs"
e=$(net "$(secs "$work/exec.hvs" "$bin/halvec")" "$base_h")
r=$(secs "$work/empty" "$bin/hvrun" "$prog")
echo ".execute / hvrun = $(ratio "$e" "$r")   (target <= 1.05)"

# Stop-and-go cycles against trivial blocks.
{ printf 'PROCEDURE p IS\nBEGIN\n  NULL;\nEND;\n.break procedure p line 3\n'
  for ((i = 0; i < n / 10; i++)); do echo ".execute procedure p"; echo ".go"; done; } >"$work/stops.hvs"
blocks $((n / 10)) >"$work/blocks10.hvs"
st=$(net "$(secs "$work/stops.hvs" "$bin/halvec")" "$base_h")
b10=$(net "$(secs "$work/blocks10.hvs" "$bin/halvec")" "$base_h")
echo "stop-and-go / trivial blocks = $(ratio "$st" "$b10")   (target <= 2)"
