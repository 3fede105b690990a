#!/usr/bin/env bash
# Windows stage: cross-builds the platform layer and its tests with mingw-w64
# (windows/CMakeLists.txt) and runs them under Wine, in a throw-away Wine
# prefix inside the build folder. The prefix's server is stopped however the
# stage ends.
# lane: windows
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/build-dir.sh
source scripts/lib/wine-prefix.sh
build="${WINDOWS_BUILD_DIR:-build-windows}"
fresh_build_dir "$build"
build="$(cd "$build" && pwd)"

wine_use_prefix "$build/wineprefix"
trap wine_stop EXIT

cmake -S windows -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
nice -n "${TELVORA_COMPILE_NICE:-0}" cmake --build "$build" -j"$(nproc)"

wine_boot
(cd "$build" && ctest -j"$(nproc)" --output-on-failure --timeout 600)
