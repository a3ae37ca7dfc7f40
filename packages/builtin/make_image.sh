#!/bin/sh
# make_image.sh HVC OUT.cpp SYMBOL FILE...: compiles the files with HVC and
# writes the last one's package as the image SYMBOL; its messages are shown
# only when the compile fails.
hvc=$1 out=$2 symbol=$3
shift 3
log=$out.log
if ! "$hvc" --image "$out=$symbol" "$@" > "$log" 2>&1; then
  cat "$log"
  exit 1
fi
