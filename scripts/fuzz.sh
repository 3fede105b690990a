#!/usr/bin/env bash
# Builds the libFuzzer targets of the parsers of outside input (PE version
# reader, registry file reader, resources JSON, version texts, confirm file,
# "log.conf", scanner definition file, command line, HTTP response through a
# loopback server) with AddressSanitizer and runs each briefly, starting from
# its corpus in tests/fuzz/corpus/. The corpus in the tree is not changed.
#
#   scripts/fuzz.sh [CLANGXX] [WORK_DIR] [RUNS]
#
# The targets are built by CMake (option UPDATER_BUILD_FUZZ, tests/fuzz/) in
# WORK_DIR/build, against the project's libraries compiled with the same
# instrumentation (an unsigned build: the targets use no release key); a
# second run builds only what changed.
#
# FUZZ_SECONDS sets the time per target (20 s), FUZZ_ONLY a blank-separated
# list of the targets to build and run (all of them when unset), e.g.
#   FUZZ_ONLY="resources_json_fuzz confirm_file_fuzz" FUZZ_SECONDS=600 scripts/fuzz.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
clangxx="${1:-clang++}"
work="${2:-$root/build/fuzz}"
runs="${3:-20000}"
mkdir -p "$work"
build="$work/build"

# Each target's corpus folder and -max_len, the largest input its reader
# accepts, so that the fuzzer reaches the sizes the program really reads:
#   JSON documents: the caps in updatemanager/src/JsonReader.h;
#   registry files: kMaxRegistryFile (common/RegistryPosix.cpp);
#   PE files: no cap of the file, but the version resource read is at most 1 MiB;
#   version texts and HTTP responses: they come in a resources answer (1 MiB);
#   "log.conf": read line by line without a cap: 64 KiB, some 250 lines of the
#   longest kept length (255) each;
#   the command line: the longest a Windows command line can be (32767).
targets=(
    "pe_version_fuzz pe 1048576"
    "reg_file_fuzz reg 67108864"
    "resources_json_fuzz resources 1048576"
    "version_text_fuzz version 1048576"
    "confirm_file_fuzz confirm 65536"
    "log_conf_fuzz logconf 65536"
    "scanner_definition_fuzz scanner 1048576"
    "command_line_fuzz cmdline 32767"
    "http_response_fuzz http 1048576"
)

selected=()
for target in "${targets[@]}"; do
    read -r name _ _ <<<"$target"
    if [ -z "${FUZZ_ONLY:-}" ] || [[ " $FUZZ_ONLY " == *" $name "* ]]; then
        selected+=("$target")
    fi
done
if [ "${#selected[@]}" -eq 0 ]; then
    echo "fuzzing done (no target selected)"
    exit 0
fi

names=()
for target in "${selected[@]}"; do
    read -r name _ _ <<<"$target"
    names+=("$name")
done
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER="$clangxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-g -O1" -DUPDATER_BUILD_FUZZ=ON -DUPDATER_BUILD_GUI=OFF \
    -DUPDATER_BUILD_TESTS=OFF -DUPDATER_ALLOW_UNSIGNED=ON >/dev/null
nice -n "${TELVORA_COMPILE_NICE:-0}" cmake --build "$build" -j"$(nproc)" --target "${names[@]}"

for target in "${selected[@]}"; do
    read -r name corpus max_len <<<"$target"
    echo "== $name (max_len $max_len)"
    # New inputs go to a scratch copy so the tree stays as it is.
    rm -rf "$work/$name.corpus"
    cp -r "$root/tests/fuzz/corpus/$corpus" "$work/$name.corpus"
    "$build/fuzz/$name" -seed=1 -runs="$runs" -max_total_time=${FUZZ_SECONDS:-20} -max_len="$max_len" "$work/$name.corpus"
done
echo "fuzzing done"
