#!/usr/bin/env bash
# Build and start the terminal host on the embedded default database.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/setup.sh" "$here/build" >&2
exec "$here/build/bin/halvec" "$@"
