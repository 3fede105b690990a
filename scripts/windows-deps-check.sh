#!/usr/bin/env bash
# Checks the Windows dependency stack end to end: builds the libraries (or
# takes them from the cache, scripts/windows-deps.sh), links them with the
# JUCE GUI modules into windows/deps-check and runs that program under Wine
# in a throw-away prefix inside the build folder. Its exit code is the
# program's: the number of failed checks.
#   scripts/windows-deps-check.sh [BUILD_DIR]   (default build-windows-deps-check)
set -euo pipefail
cd "$(dirname "$0")/.."
prefix="$(bash scripts/windows-deps.sh | tail -n 1)"
build="${1:-build-windows-deps-check}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"

export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
# No display, and no offer to install Mono or Gecko into the prefix.
unset DISPLAY
export WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
rm -rf "$WINEPREFIX"
trap stop_wine EXIT

cmake -S windows/deps-check -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"${WINDOWS_DEPS_JOBS:-2}"

wineboot -i >/dev/null 2>&1
wineserver -w
wine "$build/deps_check.exe"
