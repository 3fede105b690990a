#!/usr/bin/env bash
# Checks the Windows dependency stack end to end: builds the libraries (or
# takes them from the cache, scripts/windows-deps.sh), links them with the
# JUCE GUI modules into windows/deps-check and runs that program under Wine
# in a throw-away prefix inside the build folder. Its exit code is the
# program's: the number of failed checks.
#   scripts/windows-deps-check.sh [BUILD_DIR]   (default build-windows-deps-check)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/wine-prefix.sh
prefix="$(bash scripts/windows-deps.sh | tail -n 1)"
build="${1:-build-windows-deps-check}"
mkdir -p "$build"
build="$(cd "$build" && pwd)"

wine_use_prefix "$build/wineprefix"
rm -rf "$WINEPREFIX"
trap wine_stop EXIT

cmake -S windows/deps-check -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"${WINDOWS_DEPS_JOBS:-2}"

wine_boot
wine "$build/deps_check.exe"
