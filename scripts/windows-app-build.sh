#!/usr/bin/env bash
# Cross-builds the whole tree for Windows from scratch: the Windows libraries
# (scripts/windows-deps.sh, built once per key and then taken from the cache),
# then the library, updatemanager-cli.exe, updater.exe and the test programs,
# with warnings as errors, into a fresh build folder.
#
# Usage: scripts/windows-app-build.sh [BUILD_DIR]   (default build-windows-app)
#   Environment: WINDOWS_APP_JOBS (parallel jobs, default: the processor count).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/build-dir.sh
source scripts/lib/stage-times.sh
build="${1:-build-windows-app}"
jobs="${WINDOWS_APP_JOBS:-$(nproc)}"

started=$SECONDS
# Built once per key, then reused; the prefix is the last line.
deps="$(stage_timed "Windows libraries" nice -n "${TELVORA_COMPILE_NICE:-0}" bash scripts/windows-deps.sh | tail -n 1)"
echo "windows-app-build: Windows libraries ready in $((SECONDS - started)) s ($deps)"

fresh_build_dir "$build"
started=$SECONDS
TELVORA_WINDOWS_DEPS="$deps" cmake --preset windows -B "$build" -DUPDATER_WERROR=ON >/dev/null
stage_timed "Windows tree build" nice -n "${TELVORA_COMPILE_NICE:-0}" cmake --build "$build" -j"$jobs"
echo "windows-app-build: tree built in $((SECONDS - started)) s"
