#!/usr/bin/env bash
# Windows stage: cross-builds the platform layer and its tests with mingw-w64
# (windows/CMakeLists.txt) and runs them under Wine, in a throw-away Wine
# prefix inside the build folder. The prefix's server is stopped however the
# stage ends.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/build-dir.sh
build="${WINDOWS_BUILD_DIR:-build-windows}"
fresh_build_dir "$build"
build="$(cd "$build" && pwd)"

export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
# No display, and no offer to install Mono or Gecko into the prefix.
unset DISPLAY
export WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT

cmake -S windows -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)"

wineboot -i >/dev/null 2>&1
wineserver -w
(cd "$build" && ctest -j"$(nproc)" --output-on-failure --timeout 600)
