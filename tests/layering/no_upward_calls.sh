#!/usr/bin/env bash
# Execution (exec/) and units (units/) sit below the command language
# (interp/): neither includes its headers nor calls its qzi* functions. The
# command language lends them hooks instead (stops in stored code, quieting
# the interpreter). The check is shown to see an include by reading the
# command language's own use of its header first.
set -euo pipefail
root=$1
pattern='#include "interp/|\bqzi(in|ct|kp|pt|cd)[a-z]*\('
if ! grep -rqE "$pattern" "$root/interp"; then
  echo "FAIL: the pattern finds nothing in interp/; the check cannot see a call" >&2
  exit 1
fi
if bad=$(grep -rnE "$pattern" "$root/exec" "$root/units" --include='*.cpp' --include='*.h'); then
  echo "FAIL: execution or units reach up into the command language:" >&2
  echo "$bad" >&2
  exit 1
fi
