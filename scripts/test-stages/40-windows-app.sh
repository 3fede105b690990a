#!/usr/bin/env bash
# Windows stage of the whole tree: the library, updatemanager-cli.exe,
# updater.exe and the test programs cross-built with mingw-w64 against the
# Windows dependency cache (scripts/windows-deps.sh; built by the stage before,
# 25-windows-app-build.sh, or here when that folder holds no build), then the
# tests run under Wine in a throw-away Wine prefix inside the build folder, then the updater's
# own package (scripts/windows-package-test.sh: signed, installed, upgraded and
# removed by msiexec) in the same prefix and server, the end-to-end table and
# at the end the Windows demo (scripts/windows-demo.sh). The test servers
# (nginx, tinyproxy) are programs of this machine: the tests start them through
# Wine, which runs host programs, and they listen on the loopback that Wine's
# programs share with the host. The prefix's server is stopped however the
# stage ends.
# lane: windows
# needs: main-build
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "${TELVORA_WINDOWS_APP_STAGE:-1}" != 1 ]; then
  echo "40-windows-app: skipped (TELVORA_WINDOWS_APP_STAGE=0)"
  exit 0
fi
source scripts/lib/wine-prefix.sh
jobs="${WINDOWS_APP_JOBS:-$(nproc)}"

build="${WINDOWS_APP_BUILD_DIR:-build-windows-app}"
# Built by 25-windows-app-build.sh (then this only checks that it is up to
# date); run on its own, the stage builds.
if [ -f "$build/CMakeCache.txt" ]; then
  nice -n "${TELVORA_COMPILE_NICE:-0}" cmake --build "$build" -j"$jobs"
else
  bash scripts/windows-app-build.sh "$build"
fi
build="$(cd "$build" && pwd)"

# No display: the tests that need one start their own.
wine_use_prefix "$build/wineprefix"
trap wine_stop EXIT

wine_boot
(cd "$build" && ctest -j"$jobs" --output-on-failure --timeout 600)
started=$SECONDS
bash scripts/windows-package-test.sh "$build"
echo "40-windows-app: the package test took $((SECONDS - started)) s"

# The updater end to end: a test program of the main (Linux) build drives
# updater.exe under Wine on a private Xvfb, against nginx, in a prefix of its
# own that its cases share. Run directly rather than through ctest, which would
# start the program, and boot a prefix, once per case.
main_tests="${MAIN_BUILD_DIR:-}/tests/updater_tests"
if [ -z "${MAIN_BUILD_DIR:-}" ] || [ ! -x "$main_tests" ]; then
  echo "40-windows-app: the end-to-end table needs the main build's tests/updater_tests" \
       "(MAIN_BUILD_DIR, set by scripts/test.sh, is '${MAIN_BUILD_DIR:-}')" >&2
  exit 1
fi
filter='WindowsUpdater.*:WindowsResources.*'
if ! "$main_tests" --gtest_list_tests --gtest_filter="$filter" | grep -q '^  '; then
  echo "40-windows-app: $main_tests has no $filter cases" >&2
  exit 1
fi
TELVORA_WINDOWS_APP_BUILD="$build" "$main_tests" --gtest_filter="$filter"

# The Windows demo, as a maker runs it: the demo product's NSIS installers, the
# updater installing 2.0.0 over 1.0.0, the command line reporting it (a prefix
# and an Xvfb of its own; its screenshot stays in the build folder).
started=$SECONDS
WINDOWS_APP_BUILD_DIR="$build" SCREENSHOT="$build/downloading-windows.png" WINDOWS_DEMO_REMOVE=1 \
  bash scripts/windows-demo.sh
echo "40-windows-app: the Windows demo took $((SECONDS - started)) s"
