#!/usr/bin/env bash
# Builds the libFuzzer targets of the parsers of outside input (PE version
# reader, registry file reader, resources JSON, version texts, confirm file,
# "log.conf", scanner definition file, command line, HTTP response through a
# loopback server)
# with AddressSanitizer and runs each briefly, starting from its corpus in
# tests/fuzz/corpus/. The corpus in the tree is not changed.
#
#   scripts/fuzz.sh [CLANGXX] [WORK_DIR] [RUNS]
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

# Each target's -max_len is the largest input its reader accepts, so that the
# fuzzer reaches the sizes the program really reads:
#   JSON documents: the caps in updatemanager/src/JsonReader.h;
#   registry files: kMaxRegistryFile (common/RegistryPosix.cpp);
#   PE files: no cap of the file, but the version resource read is at most 1 MiB;
#   version texts and HTTP responses: they come in a resources answer (1 MiB);
#   "log.conf": read line by line without a cap: 64 KiB, some 250 lines of the
#   longest kept length (255) each;
#   the command line: the longest a Windows command line can be (32767).
fuzz() {
    local name="$1" corpus="$2" max_len="$3"
    shift 3
    if [ -n "${FUZZ_ONLY:-}" ] && [[ " $FUZZ_ONLY " != *" $name "* ]]; then
        return 0
    fi
    echo "== $name (max_len $max_len)"
    "$clangxx" -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
        -I"$root" -I"$root/updatemanager/src" -DBOOST_ALL_DYN_LINK "$@" -o "$work/$name"
    # New inputs go to a scratch copy so the tree stays as it is.
    rm -rf "$work/$name.corpus"
    cp -r "$root/tests/fuzz/corpus/$corpus" "$work/$name.corpus"
    "$work/$name" -seed=1 -runs="$runs" -max_total_time=${FUZZ_SECONDS:-20} -max_len="$max_len" "$work/$name.corpus"
}

fuzz pe_version_fuzz pe 1048576 "$root/tests/fuzz/pe_version_fuzz.cpp" "$root/common/PeVersionReader.cpp"
fuzz reg_file_fuzz reg 67108864 "$root/tests/fuzz/reg_file_fuzz.cpp" "$root/common/RegFile.cpp" \
    "$root/common/Text.cpp" "$root/common/Utf8.cpp"
um="$root/updatemanager/src"
log_sources=("$um/UpdateManagerLog.cpp" "$root/common/KnownFoldersPosix.cpp" "$root/common/QuotedPath.cpp"
    "$root/common/ControlCharacters.cpp" "$root/common/Utf8.cpp" "$root/common/Text.cpp")
libs=(-lboost_log_setup -lboost_log -lboost_filesystem -lboost_thread -lPocoCrypto -lPocoFoundation -lpthread)
fuzz resources_json_fuzz resources 1048576 "$root/tests/fuzz/resources_json_fuzz.cpp" "$um/http/ResourcesResponse.cpp" \
    "$um/http/ProductDescriptionFactory.cpp" "$um/JsonReader.cpp" "$um/VersionNumber.cpp" "$root/common/OsVersion.cpp" \
    "$root/common/OsVersionPosix.cpp" "${log_sources[@]}" "${libs[@]}"
fuzz version_text_fuzz version 1048576 "$root/tests/fuzz/version_text_fuzz.cpp" "$um/VersionNumber.cpp" \
    "$root/common/OsVersion.cpp" "$root/common/OsVersionPosix.cpp" "${libs[@]}"
fuzz confirm_file_fuzz confirm 65536 "$root/tests/fuzz/confirm_file_fuzz.cpp" "$um/install/Installer.cpp" "$um/JsonReader.cpp" \
    "$um/VersionNumber.cpp" "$um/ProductStatus.cpp" "$um/download/FileChecksum.cpp" "$root/common/OsVersion.cpp" \
    "$root/common/OsVersionPosix.cpp" "$root/common/RunProgram.cpp" "$root/common/RunProgramPosix.cpp" \
    "$root/common/ChildDescriptorsPosix.cpp" "$root/common/SpawnAttributesPosix.cpp" "$root/common/SafeFilePosix.cpp" \
    "${log_sources[@]}" "${libs[@]}"
fuzz log_conf_fuzz logconf 65536 "$root/tests/fuzz/log_conf_fuzz.cpp" "$root/common/Log.cpp" "$root/common/LogBuffers.cpp" \
    "$root/common/WallClockPosix.cpp" "$root/common/KnownFoldersPosix.cpp" "$root/common/QuotedPath.cpp" \
    "$root/common/Text.cpp" "${libs[@]}"
fuzz scanner_definition_fuzz scanner 1048576 "$root/tests/fuzz/scanner_definition_fuzz.cpp" "$um/scanner/LocalScanner.cpp" "$um/JsonReader.cpp" \
    "$um/scanner/FileVersionFinder.cpp" "$um/scanner/RegKeyVersionFinder.cpp" "$um/scanner/VersionFinderSet.cpp" \
    "$root/common/TextConversionPosix.cpp" "$root/common/Timing.cpp" "$root/common/FileVersionPosix.cpp" \
    "$root/common/PeVersionReader.cpp" "$root/common/RegistryPosix.cpp" "$root/common/RegFile.cpp" \
    "$root/common/Log.cpp" "$root/common/LogBuffers.cpp" "$root/common/WallClockPosix.cpp" "${log_sources[@]}" "${libs[@]}"
fuzz command_line_fuzz cmdline 32767 "$root/tests/fuzz/command_line_fuzz.cpp" "$root/updater/CommandLine.cpp"
# Poco stores any status number from the wire in its HTTPStatus enumeration,
# which is too narrow for e.g. 816: its getStatus() is the enum load UBSan reports.
fuzz http_response_fuzz http 1048576 "$root/tests/fuzz/http_response_fuzz.cpp" "$um/http/HttpClient.cpp" \
    "$um/http/ProxySettings.cpp" "$um/http/TlsContext.cpp" "$um/http/Url.cpp" "$um/http/UrlRedaction.cpp" "$um/JsonReader.cpp" \
    "${log_sources[@]}" \
    -fno-sanitize=enum -lPocoNetSSL -lPocoNet -lPocoUtil "${libs[@]}"
echo "fuzzing done"
