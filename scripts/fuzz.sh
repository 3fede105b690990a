#!/usr/bin/env bash
# Builds the libFuzzer targets of the parsers of outside input (PE version
# reader, registry file reader, resources JSON, version texts, confirm file,
# "log.conf", scanner definition file, command line, HTTP response through a
# loopback server)
# with AddressSanitizer and runs each briefly, starting from its corpus in
# tests/fuzz/corpus/. The corpus in the tree is not changed.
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
        -I"$root" -I"$root/updatemanager/src" -DBOOST_ALL_DYN_LINK "$@" -o "$work/$name"
    # New inputs go to a scratch copy so the tree stays as it is.
    rm -rf "$work/$name.corpus"
    cp -r "$root/tests/fuzz/corpus/$corpus" "$work/$name.corpus"
    "$work/$name" -seed=1 -runs="$runs" -max_total_time=${FUZZ_SECONDS:-20} -max_len=4096 "$work/$name.corpus"
}

fuzz pe_version_fuzz pe "$root/tests/fuzz/pe_version_fuzz.cpp" "$root/common/PeVersionReader.cpp"
fuzz reg_file_fuzz reg "$root/tests/fuzz/reg_file_fuzz.cpp" "$root/common/RegFile.cpp"
um="$root/updatemanager/src"
log_sources=("$um/UpdateManagerLog.cpp" "$root/common/KnownFoldersPosix.cpp" "$root/common/QuotedPath.cpp"
    "$root/common/ControlCharacters.cpp")
libs=(-lboost_log_setup -lboost_log -lboost_filesystem -lboost_thread -lPocoCrypto -lPocoFoundation -lpthread)
fuzz resources_json_fuzz resources "$root/tests/fuzz/resources_json_fuzz.cpp" "$um/http/ResourcesResponse.cpp" \
    "$um/http/ProductDescriptionFactory.cpp" "$um/JsonReader.cpp" "$um/VersionNumber.cpp" "$root/common/OsVersion.cpp" \
    "$root/common/OsVersionPosix.cpp" "${log_sources[@]}" "${libs[@]}"
fuzz version_text_fuzz version "$root/tests/fuzz/version_text_fuzz.cpp" "$um/VersionNumber.cpp" \
    "$root/common/OsVersion.cpp" "$root/common/OsVersionPosix.cpp" "${libs[@]}"
fuzz confirm_file_fuzz confirm "$root/tests/fuzz/confirm_file_fuzz.cpp" "$um/install/Installer.cpp" "$um/JsonReader.cpp" \
    "$um/VersionNumber.cpp" "$um/ProductStatus.cpp" "$um/download/FileChecksum.cpp" "$root/common/OsVersion.cpp" \
    "$root/common/OsVersionPosix.cpp" "$root/common/RunProgram.cpp" "$root/common/RunProgramPosix.cpp" \
    "$root/common/ChildDescriptorsPosix.cpp" \
    "${log_sources[@]}" "${libs[@]}"
fuzz log_conf_fuzz logconf "$root/tests/fuzz/log_conf_fuzz.cpp" "$root/common/Log.cpp" "$root/common/LogBuffers.cpp" \
    "$root/common/WallClockPosix.cpp" "$root/common/KnownFoldersPosix.cpp" "$root/common/QuotedPath.cpp" "${libs[@]}"
fuzz scanner_definition_fuzz scanner "$root/tests/fuzz/scanner_definition_fuzz.cpp" "$um/scanner/LocalScanner.cpp" "$um/JsonReader.cpp" \
    "$um/scanner/FileVersionFinder.cpp" "$um/scanner/RegKeyVersionFinder.cpp" "$um/scanner/VersionFinderSet.cpp" \
    "$root/common/TextConversionPosix.cpp" "$root/common/Timing.cpp" "$root/common/FileVersionPosix.cpp" \
    "$root/common/PeVersionReader.cpp" "$root/common/RegistryPosix.cpp" "$root/common/RegFile.cpp" \
    "$root/common/Log.cpp" "$root/common/LogBuffers.cpp" "$root/common/WallClockPosix.cpp" "${log_sources[@]}" "${libs[@]}"
fuzz command_line_fuzz cmdline "$root/tests/fuzz/command_line_fuzz.cpp" "$root/updater/CommandLine.cpp"
# Poco stores any status number from the wire in its HTTPStatus enumeration,
# which is too narrow for e.g. 816: its getStatus() is the enum load UBSan reports.
fuzz http_response_fuzz http "$root/tests/fuzz/http_response_fuzz.cpp" "$um/http/HttpClient.cpp" \
    "$um/http/ProxySettings.cpp" "$um/http/TlsContext.cpp" "$um/http/UrlRedaction.cpp" "$um/JsonReader.cpp" \
    "${log_sources[@]}" \
    -fno-sanitize=enum -lPocoNetSSL -lPocoNet -lPocoUtil "${libs[@]}"
echo "fuzzing done"
