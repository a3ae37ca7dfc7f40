#!/bin/sh
# Runs a test on a virtual X display of its own. Without xvfb-run the test
# cannot run: it is reported skipped (exit 77), never passed.
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run is not installed: skipped"; exit 77; }
exec xvfb-run -a -s "-screen 0 1600x1000x24" "$@"
