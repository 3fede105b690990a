#!/usr/bin/env bash
# One sanitizer stage of scripts/test.sh, the sanitizer named by the argument:
#   asan-ubsan  AddressSanitizer + UndefinedBehaviorSanitizer (build-asan, or ASAN_BUILD_DIR)
#   tsan        ThreadSanitizer (build-tsan, or TSAN_BUILD_DIR)
# Builds the library and its tests instrumented (the CMake preset of that name)
# and runs the whole ctest suite; any report fails the stage. The JUCE
# application is left out of these builds (UPDATER_BUILD_GUI=OFF): compiling
# JUCE instrumented takes most of the build time, and its tests run in the main
# build.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/build-dir.sh
root="$(pwd)"
sanitizer="${1:-}"
case "$sanitizer" in
  asan-ubsan) build="${ASAN_BUILD_DIR:-build-asan}" ;;
  tsan) build="${TSAN_BUILD_DIR:-build-tsan}" ;;
  *) echo "usage: sanitizer-stage.sh asan-ubsan|tsan" >&2; exit 2 ;;
esac
fresh_build_dir "$build"
# The flags are the preset's (gcc sees false "maybe uninitialized" paths in
# Boost headers once instrumented, hence -Wno-maybe-uninitialized there).
# They are -O1 with line tables only (-g1), which the reports' stacks need,
# and nothing of the build type's own -O2 -g: instrumented, those made the
# build nearly twice as slow.
cmake --preset "$sanitizer" -B "$build" >/dev/null
nice -n "${TELVORA_COMPILE_NICE:-0}" cmake --build "$build" -j"$(nproc)"
case "$sanitizer" in
  asan-ubsan)
    export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
    ;;
  tsan)
    export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp"
    ;;
esac
# fuzz_parsers builds its own clang ASan+UBSan binaries; running it again under
# a sanitizer here adds nothing.
(cd "$build" && ctest -j"$(nproc)" --output-on-failure --timeout 900 -E '^fuzz_parsers$')
