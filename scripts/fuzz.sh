#!/usr/bin/env bash
# Builds the engine's and the database's fuzz targets with Clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/, writes their seed corpora and
# runs the targets for the given number of seconds each, QZ_FUZZ_AT_ONCE of
# them side by side (all of them when unset; each target waits for a free
# place, so a busy machine can take them a few at a time). Findings go to
# build-fuzz/fuzz-out/<target>/ (corpus, crash-*, timeout-*, leak-*), the
# log of each run to build-fuzz/fuzz-out/<target>.log.
# An input that runs longer than QZ_FUZZ_TIMEOUT seconds (10) is a finding;
# the bound is wall time, so a run niced on a busy machine needs a larger one
# (time what it reports alone before calling it slow).
# Usage: [QZ_FUZZ_AT_ONCE=n] [QZ_FUZZ_NICE=n] [QZ_FUZZ_TIMEOUT=s] scripts/fuzz.sh [seconds (600)] [target...]
#   targets (without any, all of them run):
#     fuzz_parse fuzz_inflate fuzz_run fuzz_sql fuzz_interp fuzz_hvd fuzz_textio fuzz_resfile
#     fuzz_jvm_reply fuzz_dde_frames fuzz_convert fuzz_natives fuzz_resolver fuzz_classfile
#     fuzz_jevent fuzz_ddl fuzz_cmdline fuzz_import fuzz_paste fuzz_layout fuzz_clipboard
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build-fuzz"
seconds=${1:-600}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(fuzz_parse fuzz_inflate fuzz_run fuzz_sql fuzz_interp fuzz_hvd fuzz_textio fuzz_resfile
  fuzz_jvm_reply fuzz_dde_frames fuzz_convert fuzz_natives fuzz_resolver fuzz_classfile
  fuzz_jevent fuzz_ddl fuzz_cmdline fuzz_import fuzz_paste fuzz_layout fuzz_clipboard)
command -v clang++ >/dev/null || { echo "fuzz.sh needs clang (apt-get install clang libclang-rt-14-dev)" >&2; exit 2; }

# Only the targets that run are built (and the seed corpora when a target
# reads them); QZ_JOBS bounds the build's parallel jobs.
CC=clang CXX=clang++ QZ_SETUP_CONFIGURE_ONLY=1 "$here/scripts/setup.sh" "$build" -DQZ_FUZZ=ON -DQZ_SANITIZE=ON \
  -DQZ_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
build_targets=("${targets[@]}")
for t in "${targets[@]}"; do
  case $t in fuzz_parse | fuzz_inflate) build_targets+=(fuzz_corpus) ;; esac
done
cmake --build "$build" -j"${QZ_JOBS:-$(nproc)}" --target $(printf '%s\n' "${build_targets[@]}" | sort -u)

at_once=${QZ_FUZZ_AT_ONCE:-${#targets[@]}}
[[ $at_once =~ ^[1-9][0-9]*$ ]] || { echo "fuzz.sh: QZ_FUZZ_AT_ONCE must be a positive number" >&2; exit 2; }
nice_level=${QZ_FUZZ_NICE:-0}
timeout=${QZ_FUZZ_TIMEOUT:-10}

out="$build/fuzz-out"
status=0
# report I: how target I's run ended.
report() {
  local t=${targets[$1]}
  if wait "${pids[$1]}"; then
    echo "$t: clean, $(grep -m1 -o 'number_of_executed_units: [0-9]*' "$out/$t.log" | cut -d' ' -f2) executions," \
      "$(find "$out/$t" -type f | wc -l) inputs in the corpus"
  else
    echo "$t: finding, see $out/$t.log" >&2
    status=1
  fi
}
pids=()
running=()  # indexes of the targets still running, oldest first
for idx in "${!targets[@]}"; do
  t=${targets[$idx]}
  # Wait for a free place: each run that ended is reported (its status is
  # kept by the shell until waited for) and its place taken.
  while ((${#running[@]} >= at_once)); do
    sleep 1
    still=()
    for r in "${running[@]}"; do
      if kill -0 "${pids[$r]}" 2>/dev/null; then still+=("$r"); else report "$r"; fi
    done
    running=("${still[@]}")
  done
  mkdir -p "$out/$t"
  seeds=()
  # The kept corpus of each target (the same directories its ctest replay runs).
  case $t in
    fuzz_parse) seeds=("$build/fuzz-corpus/parse" "$here/platform/engine/fuzz/corpus/fuzz_parse") ;;
    fuzz_inflate) seeds=("$build/fuzz-corpus/inflate" "$here/platform/engine/fuzz/corpus/fuzz_inflate") ;;
    fuzz_run) seeds=("$here/platform/engine/fuzz/corpus/fuzz_run") ;;
    fuzz_sql) seeds=("$here/tests/platform/db/fuzz_sql_corpus") ;;
    fuzz_interp) seeds=("$here/interp/fuzz/corpus/fuzz_interp") ;;
    fuzz_hvd) seeds=("$here/tests/interp/fuzz_hvd_corpus") ;;
    fuzz_textio) seeds=("$here/packages/builtin/fuzz/corpus/fuzz_textio") ;;
    fuzz_resfile | fuzz_jvm_reply | fuzz_dde_frames) seeds=("$here/packages/fuzz/corpus/$t") ;;
    fuzz_convert) seeds=("$here/convert/fuzz/corpus/fuzz_convert" "$here/tests/halvec") ;;
    fuzz_natives) seeds=("$here/exec/fuzz/corpus/fuzz_natives") ;;
    fuzz_resolver) seeds=("$here/dbobjects/fuzz/corpus/fuzz_resolver") ;;
    fuzz_classfile) seeds=("$here/platform/db/fuzz/corpus/fuzz_classfile") ;;
    fuzz_jevent) seeds=("$here/javaui/fuzz/corpus/fuzz_jevent") ;;
    fuzz_ddl | fuzz_cmdline | fuzz_import) seeds=("$here/dialogs/fuzz/corpus/$t") ;;
    fuzz_paste) seeds=("$here/navigator/fuzz/corpus/fuzz_paste") ;;
    fuzz_layout | fuzz_clipboard) seeds=("$here/platform/toolkit/fuzz/corpus/$t") ;;
  esac
  # The windowed targets draw offscreen; the suppressions name the leaks of
  # the font library and the Java VM, never ours.
  QT_QPA_PLATFORM=offscreen LSAN_OPTIONS="suppressions=$here/tests/platform/toolkit/lsan.supp" \
    nice -n "$nice_level" "$build/bin/$t" -rss_limit_mb=2048 -timeout="$timeout" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$out/$t/" "$out/$t" "${seeds[@]}" >"$out/$t.log" 2>&1 &
  pids[$idx]=$!
  running+=("$idx")
done
for r in "${running[@]}"; do report "$r"; done
exit $status
