#!/usr/bin/env bash
# Shared by run.sh and test.sh: install what is missing, then configure and build.
# Usage: scripts/setup.sh <build-dir> [extra cmake args...]
#        (QZ_SETUP_CONFIGURE_ONLY=1: install and configure, build nothing)
#        scripts/setup.sh --bench-peers   (only the peers bench/vs-peers.sh runs against)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$1; shift

packages=(cmake ninja-build g++ pkg-config libicu-dev libpcre2-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          libsqlite3-dev libsodium-dev sqlite3 libedit-dev
          openjdk-17-jdk-headless  # the Java bridge: libjvm, javac for our jar, the controller's VM
          openjdk-17-jdk  # the desktop part: the Swing debugger UI
          libffi-dev  # foreign calls (QNT_FFI)
          python3 postgresql-15  # the differential test (tests/sqldiff) runs against PostgreSQL
          qt6-base-dev libqscintilla2-qt6-dev fonts-dejavu-core  # windowed layers; offscreen text needs a font
          xvfb libxcb1-dev)  # the debugger frames' test on a virtual X display, reading its window tree
# Benchmarks: the peers of bench/vs-peers.sh (not needed to build or test).
bench_packages=(lua5.4 liblua5.4-dev luajit postgresql-15 valgrind)
if [ "$build" = "--bench-peers" ]; then
  packages=("${bench_packages[@]}")
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}" ||
    { "${sudo_cmd[@]}" apt-get update && "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; }
fi

[ "$build" = "--bench-peers" ] && exit 0

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja "$@"
fi
# QZ_SETUP_CONFIGURE_ONLY=1: the caller builds the targets it needs itself.
[ "${QZ_SETUP_CONFIGURE_ONLY:-0}" = 1 ] && exit 0
cmake --build "$build" -j"$(nproc)"
