#!/bin/sh
# halvec --convert over the fixture library: the result line, the log as
# the golden file has it, the original untouched, and wrong arguments refused.
set -eu
halvec=$1
fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$fixtures/old.hvl" "$work/old.hvl"
cd "$work"
out=$("$halvec" --convert old.hvl --log conv.hvg --save-as new.hvl)
printf '%s\n' "$out" | grep -qx 'conversion result 2' || { echo "unexpected output: $out"; exit 1; }
printf '%s\n' "$out" | grep -qx 'log: conv.hvg' || { echo "no log line: $out"; exit 1; }
cmp conv.hvg "$fixtures/old.hvg"
cmp old.hvl "$fixtures/old.hvl"
test -f new.hvl
# Without --log the log is named after the library, in the working folder.
"$halvec" --convert old.hvl --report-only > report.txt
grep -qx 'conversion result 0' report.txt
cmp old.hvg "$fixtures/old-report.hvg"
# Wrong arguments.
if "$halvec" --convert > /dev/null 2>&1; then echo "no library accepted"; exit 1; fi
if "$halvec" --convert old.hvl --report-only --save-as x.hvl > /dev/null 2>&1; then
  echo "report with --save-as accepted"; exit 1
fi
test ! -e x.hvl
# A file that is no library: refused with a message naming the user's file,
# never the scratch copy the run works on.
echo "not a library" > junk.hvl
if "$halvec" --convert junk.hvl > junk.txt 2>&1; then echo "junk accepted"; exit 1; fi
grep -q 'junk.hvl' junk.txt || { echo "the file is not named: $(cat junk.txt)"; exit 1; }
if grep -q '\.convert-' junk.txt; then echo "a scratch file is named: $(cat junk.txt)"; exit 1; fi
echo ok
