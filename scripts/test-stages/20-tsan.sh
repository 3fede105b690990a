#!/usr/bin/env bash
# Builds the library and its tests with ThreadSanitizer and runs the whole ctest
# suite; any data race report fails the stage. The JUCE application is left out
# of this build (UPDATER_BUILD_GUI=OFF): compiling JUCE instrumented takes most
# of the build time, and its tests run in the main build.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/build-dir.sh
root="$(pwd)"
build="${TSAN_BUILD_DIR:-build-tsan}"
fresh_build_dir "$build"
# The flags are the "tsan" preset's (gcc sees false "maybe uninitialized" paths
# in Boost headers once instrumented, hence -Wno-maybe-uninitialized there).
# They are -O1 with line tables only (-g1), which the reports' stacks need,
# and nothing of the build type's own -O2 -g: instrumented, those made the
# build nearly twice as slow.
cmake --preset tsan -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)"
export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp"
# fuzz_parsers builds its own clang ASan+UBSan binaries; a TSan run adds nothing.
(cd "$build" && ctest -j"$(nproc)" --output-on-failure --timeout 900 -E '^fuzz_parsers$')
