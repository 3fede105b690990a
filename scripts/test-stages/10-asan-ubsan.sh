#!/usr/bin/env bash
# Builds the library and its tests with AddressSanitizer + UndefinedBehaviorSanitizer
# and runs the whole ctest suite; any report fails the stage. The JUCE application
# is left out of this build (UPDATER_BUILD_GUI=OFF): compiling JUCE instrumented
# takes most of the build time, and its tests run in the main build.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/build-dir.sh
root="$(pwd)"
build="${ASAN_BUILD_DIR:-build-asan}"
fresh_build_dir "$build"
# The flags are the "asan-ubsan" preset's (gcc sees false "maybe uninitialized"
# paths in Boost headers once instrumented, hence -Wno-maybe-uninitialized there).
# They are -O1 with line tables only (-g1), which the reports' stacks need,
# and nothing of the build type's own -O2 -g: instrumented, those made the
# build nearly twice as slow.
cmake --preset asan-ubsan -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
# fuzz_parsers builds its own clang ASan+UBSan binaries; running it again here adds nothing.
(cd "$build" && ctest -j"$(nproc)" --output-on-failure --timeout 900 -E '^fuzz_parsers$')
