#!/usr/bin/env bash
# Builds the libFuzzer targets of the binary parsers (PE version reader,
# registry file reader) with AddressSanitizer and runs each briefly, starting
# from its corpus in tests/fuzz/corpus/. The corpus in the tree is not changed.
#
#   scripts/fuzz.sh [CLANGXX] [WORK_DIR] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
clangxx="${1:-clang++}"
work="${2:-$root/build/fuzz}"
runs="${3:-20000}"
mkdir -p "$work"

fuzz() {
    local name="$1" corpus="$2"
    shift 2
    echo "== $name"
    "$clangxx" -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
        -I"$root" "$@" -o "$work/$name"
    # New inputs go to a scratch copy so the tree stays as it is.
    rm -rf "$work/$name.corpus"
    cp -r "$root/tests/fuzz/corpus/$corpus" "$work/$name.corpus"
    "$work/$name" -seed=1 -runs="$runs" -max_total_time=${FUZZ_SECONDS:-60} -max_len=4096 "$work/$name.corpus"
}

fuzz pe_version_fuzz pe "$root/tests/fuzz/pe_version_fuzz.cpp" "$root/common/PeVersionReader.cpp"
fuzz reg_file_fuzz reg "$root/tests/fuzz/reg_file_fuzz.cpp" "$root/common/RegFile.cpp"
echo "fuzzing done"
