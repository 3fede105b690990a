#!/usr/bin/env bash
# Packages stage: makes the Debian packages with CPack from a signed release
# build, checks them with lintian and that they say they are signed, then
# unpacks them and runs the programs from the unpacked tree. The build is the
# main one (MAIN_BUILD_DIR): when it has no release keys, as the one
# scripts/test.sh makes, it is configured again trusting a throw-away key made
# here, and only what the packages hold is built again (the key table and the
# programs' links; the test programs stay as they were). Without MAIN_BUILD_DIR
# the stage makes a release build of its own. A small program of a maker's own
# (tests/consumer) is then built against the library twice, each time from an
# installed tree only: the build's `cmake --install --component dev`, and the
# unpacked -dev package.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/build-dir.sh
root="$(pwd)"
out="${PACKAGES_DIR:-build-packages}"
fresh_build_dir "$out"
out="$(cd "$out" && pwd)"
fail() { echo "packages: $*" >&2; exit 1; }

# The key pair of this run only, in the stage's own folder; the packages
# trust its public key.
throwaway_key() {
  mkdir -m 700 "$out/key"
  openssl genpkey -algorithm ed25519 -out "$out/key/release.pem" 2>/dev/null
  openssl pkey -in "$out/key/release.pem" -pubout -outform DER | tail -c 32 | base64
}
main="${MAIN_BUILD_DIR:-}"
if [ -z "$main" ]; then
  main="$out/build"
  cmake --preset release -B "$main" -DUPDATER_BUILD_TESTS=OFF -DUPDATER_RELEASE_KEYS="$(throwaway_key)" >/dev/null
  nice -n "${TELVORA_COMPILE_NICE:-0}" cmake --build "$main" -j"$(nproc)"
elif ! grep -qE '^UPDATER_RELEASE_KEYS:STRING=.*[A-Za-z0-9]' "$main/CMakeCache.txt"; then
  # CPack installs without building everything first, so that the test
  # programs (another stage may be running them) are not linked again.
  cmake -B "$main" -DUPDATER_RELEASE_KEYS="$(throwaway_key)" -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
  nice -n "${TELVORA_COMPILE_NICE:-0}" cmake --build "$main" -j"$(nproc)" --target updater updatemanager-cli updatemanager common package_files
fi
[ -f "$main/CPackConfig.cmake" ] || fail "$main is not a build folder with packaging"
main="$(cd "$main" && pwd)"
(cd "$out" && cpack -G DEB --config "$main/CPackConfig.cmake" -B "$out/debs" >/dev/null)

version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$main/CPackConfig.cmake")"
shopt -s nullglob
debs=("$out"/debs/*.deb)
[ ${#debs[@]} -gt 0 ] || fail "no package was made"

app_deb=""
dev_deb=""
for deb in "${debs[@]}"; do
  echo "== $(basename "$deb")"
  dpkg-deb -f "$deb" Package Version Depends
  # Dependencies are read off the binaries (or, for the static library, named
  # by the build); an empty list would mean they were not.
  [ -n "$(dpkg-deb -f "$deb" Depends)" ] || fail "$(basename "$deb") names no dependencies"
  # Tags that stay are listed, each with its reason, in packaging/debian/lintian-expected.
  lintian --fail-on error,warning --suppress-tags-from-file "$root/packaging/debian/lintian-expected" "$deb"
  case "$(dpkg-deb -f "$deb" Package)" in
    telvora-updater) app_deb="$deb" ;;
    libtelvora-updatemanager-dev) dev_deb="$deb" ;;
    *) fail "unexpected package $(basename "$deb")" ;;
  esac
done
[ -n "$app_deb" ] || fail "the telvora-updater package was not made"
# A signed build's package says so, and nowhere that it is unsigned.
info="$(dpkg-deb -I "$app_deb")"
grep -q "accepts only releases signed with the maker's release keys" <<<"$info" ||
  fail "the telvora-updater package does not say that it is signed: $info"
! grep -qi 'unsigned build' <<<"$info" || fail "the signed telvora-updater package says it is unsigned: $info"
[ -n "$dev_deb" ] || fail "the libtelvora-updatemanager-dev package was not made"

unpacked="$out/unpacked"
dpkg-deb -x "$app_deb" "$unpacked"
cli="$unpacked/usr/bin/updatemanager-cli"
[ -x "$cli" ] || fail "updatemanager-cli is not in the package"
help="$("$cli" --help)" || fail "updatemanager-cli --help failed"
grep -q '^Usage: updatemanager-cli COMMAND' <<<"$help" || fail "unexpected --help text: $help"
[ "$("$cli" --version)" = "updatemanager-cli $version" ] || fail "unexpected --version: $("$cli" --version)"

# The updater is on the search path through a relative link into its own folder.
link="$unpacked/usr/bin/telvora-updater"
[ -L "$link" ] || fail "telvora-updater is not a link"
target="$(readlink -f "$link")"
[ "$target" = "$unpacked/usr/lib/telvora-updater/updater" ] && [ -x "$target" ] ||
  fail "telvora-updater points at '$target'"
[ -z "$(dpkg-deb -c "$app_deb" | grep '/usr/include/')" ] || fail "the application's package carries headers"

# The -dev package: the public headers (and no private one), both static
# libraries and the CMake package, in Debian's multiarch library folder.
dev="$out/unpacked-dev"
dpkg-deb -x "$dev_deb" "$dev"
arch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
for file in "lib/$arch/libtelvora-updatemanager.a" "lib/$arch/libtelvora-common.a" \
            "lib/$arch/cmake/TelvoraUpdateManager/TelvoraUpdateManagerConfig.cmake" \
            "lib/$arch/cmake/TelvoraUpdateManager/TelvoraUpdateManagerConfigVersion.cmake" \
            "lib/$arch/cmake/TelvoraUpdateManager/TelvoraUpdateManagerTargets.cmake"; do
  [ -f "$dev/usr/$file" ] || fail "libtelvora-updatemanager-dev lacks /usr/$file"
done
# The installed headers are exactly the facade, and none of them names
# OpenSSL, POCO or Boost.Log.
facade="ProductDescription.h ProductSnapshot.h ProductStatus.h ReleaseCheck.h SlowDownloadLimit.h UpdateEvents.h UpdateManager.h VersionNumber.h common/EventSource.h"
check_facade() {
  local include="$1" where="$2" found
  found="$(cd "$include" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
  [ "$found" = "$facade" ] || fail "$where installs the headers '$found', not the facade '$facade'"
  if grep -rlE '#include *[<"](openssl/|Poco/|boost/log/)' "$include"; then
    fail "$where: an installed header includes OpenSSL, POCO or Boost.Log"
  fi
}
check_facade "$dev/usr/include/telvora-updatemanager" "libtelvora-updatemanager-dev"
[ -z "$(dpkg-deb -c "$dev_deb" | grep '/usr/bin/')" ] || fail "the -dev package carries programs"
# A static library that was stripped would link nothing.
symbols="$(nm "$dev/usr/lib/$arch/libtelvora-updatemanager.a" 2>/dev/null)" || true
grep -q ' T .*UpdateManager' <<<"$symbols" || fail "libtelvora-updatemanager.a has no symbols of the update manager"

# build_consumer PREFIX NAME: builds tests/consumer against the library
# installed below PREFIX, then runs it with a profile folder of its own.
build_consumer() {
  local prefix="$1" name="$2"
  local src="$out/consumer-src" build="$out/consumer-$name" home="$out/consumer-$name-home"
  # A copy, so that nothing of the source tree is near the build.
  rm -rf "$src" && cp -r "$root/tests/consumer" "$src"
  cmake -S "$src" -B "$build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$build.log" 2>&1 || { cat "$build.log" >&2; fail "consumer ($name): configure failed"; }
  grep -q "^TelvoraUpdateManager_DIR:PATH=$prefix/" "$build/CMakeCache.txt" ||
    fail "consumer ($name): the package was not found below $prefix"
  cmake --build "$build" >>"$build.log" 2>&1 || { cat "$build.log" >&2; fail "consumer ($name): build failed"; }
  # Headers and libraries come from the installed tree, never from the
  # project's sources or its build.
  if grep -qs -e "$root/updatemanager/" -e "$root/common/" -e "$main/" \
       "$build/compile_commands.json" "$build/CMakeFiles/consumer.dir/link.txt"; then
    fail "consumer ($name): built with paths into the source tree or the main build"
  fi
  mkdir -p "$home"
  local said
  said="$(HOME="$home" XDG_CONFIG_HOME="$home/.config" "$build/consumer" 2>/dev/null)" ||
    fail "consumer ($name): the program failed"
  grep -qx 'status: up-to-date' <<<"$said" || fail "consumer ($name): unexpected output: $said"
  grep -qx "log folder: $home/updatemanager/logs" <<<"$said" || fail "consumer ($name): unexpected output: $said"
  local logs=("$home"/updatemanager/logs/updatemanager_*.log)
  [ ${#logs[@]} -gt 0 ] && grep -qs 'Initialize UpdateManager' "${logs[@]}" ||
    fail "consumer ($name): the update manager wrote no log"
  echo "consumer ($name): built against $prefix and ran"
}
# No target of the main build has the project's top folder as include path
# (each gets its folders from the targets it links), so no file can reach
# another's headers by a path from the top.
if grep -rqsE -e "-I$root( |\$)" -e "-isystem $root( |\$)" --include=flags.make --include=build.ninja "$main"; then
  fail "a target of $main has $root as include path"
fi

staged="$out/staged"
cmake --install "$main" --prefix "$staged" --component dev >/dev/null
[ ! -e "$staged/bin" ] || fail "the dev component installs programs"
check_facade "$staged/include/telvora-updatemanager" "cmake --install --component dev"
build_consumer "$staged" staged
build_consumer "$dev/usr" package

echo "packages: ${#debs[@]} package(s) made, lintian clean, programs run from the unpacked tree, the library used from an installed tree"
