#!/usr/bin/env bash
# Counts the instructions of one JNI static call by method id under
# callgrind, which a busy machine does not move: a Halvec loop of
# JNI.CALL_INT_METHOD through hvrun against the same calls from the plain C
# loop of jni_peer (its own process and VM). Each side runs N and 2N calls
# and the difference divided by N is one call, so start-up drops out. Our
# call is then split into the Java VM's own entry (the JNI call and its
# exception check), the bridge's native, and the interpreter around it.
# Both Halvec runs first make WARM calls (uncounted by the difference), and
# both VMs compile in the calling thread (-Xbatch), so the callee is
# compiled at the same call in every run and the VM's share stays put.
#   bench/java-instructions.sh [N]      (N defaults to 50000, WARM to 20000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$root/build/bin}
n=${1:-50000}
warm=${WARM:-20000}
command -v valgrind > /dev/null || { echo "java-instructions: valgrind is not installed" >&2; exit 1; }
if [ ! -x "$bin/hvrun" ] || [ ! -x "$bin/jni_peer" ]; then
  cmake --build "$root/build" --target hvrun jni_peer halvec-jvm
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
libjvm=$(find -L /usr/lib/jvm -name libjvm.so -path '*server*' 2> /dev/null | head -1)
jar=${HALVEC_JAVA_JAR:-$root/build/java/halvec-jvm.jar}

export JAVA_TOOL_OPTIONS="${JAVA_TOOL_OPTIONS:+$JAVA_TOOL_OPTIONS }-Xbatch"
# Instructions collected inside the named function (callgrind's toggle).
collect() {
  local out=$1 fn=$2
  shift 2
  valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no "--toggle-collect=$fn" "$@" \
    > "$out.log" 2>&1
  grep -o 'Collected : [0-9]*' "$out.log" | awk '{print $3}'
}
# Inclusive instructions of the functions matching a pattern, summed.
inclusive() {
  callgrind_annotate --auto=no --inclusive=yes "$1" 2> /dev/null | grep -v '=>' | grep -E "$2" |
    awk '{gsub(",", "", $1); s += $1} END {print s + 0}'
}

for k in 1 2; do
  cat > "$work/loop$k.hvs" << EOF
DECLARE x NUMBER := 0; m QNT_JAVA.JMETHOD;
BEGIN
  m := JNI.GET_METHOD(TRUE, JNI.GET_CLASS('halvec/jvm/Probe'), 'zero', '()I');
  FOR i IN 1 .. $warm LOOP x := JNI.CALL_INT_METHOD(NULL, m, NULL); END LOOP;
  FOR i IN 1 .. $((n * k)) LOOP x := JNI.CALL_INT_METHOD(NULL, m, NULL); END LOOP;
END;
EOF
done
ours1=$(collect "$work/ours1.cg" 'engine::vm::Session::execute*' "$bin/hvrun" "$work/loop1.hvs")
ours2=$(collect "$work/ours2.cg" 'engine::vm::Session::execute*' "$bin/hvrun" "$work/loop2.hvs")
# jni_peer runs a warm-up loop and three timed loops of N calls.
peer1=$(collect "$work/peer1.cg" loop "$bin/jni_peer" "$libjvm" "$jar" "$n")
peer2=$(collect "$work/peer2.cg" loop "$bin/jni_peer" "$libjvm" "$jar" $((n * 2)))
ours=$(( (ours2 - ours1) / n ))
peer=$(( (peer2 - peer1) / (4 * n) ))

per_call() { echo $(( ($(inclusive "$work/ours2.cg" "$1") - $(inclusive "$work/ours1.cg" "$1")) / n )); }
vm=$(per_call '\?\?\?:jni_CallStaticIntMethodA |\?\?\?:jni_ExceptionCheck ')
native=$(per_call 'native\.cpp:engine::vm::Session::callInterface\(|qzdjn\.cpp:int qz::\(anonymous namespace\)::callByMethodDirect<')
printf 'JNI static call by id, instructions a call  from Halvec %d  from C %d  ratio %.2f  (target <= 1.5)\n' \
  "$ours" "$peer" "$(awk -v a="$ours" -v b="$peer" 'BEGIN {print a / b}')"
printf '  ours: the Java VM %d, the native call around it %d, the interpreter around the native call %d\n' \
  "$vm" $((native - vm)) $((ours - native))
