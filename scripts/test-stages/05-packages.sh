#!/usr/bin/env bash
# Packages stage: makes the Debian packages with CPack from the main build
# (MAIN_BUILD_DIR, which scripts/test.sh sets; without it, a release build of
# its own), checks them with lintian, then unpacks them and runs the programs
# from the unpacked tree.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/build-dir.sh
root="$(pwd)"
out="${PACKAGES_DIR:-build-packages}"
fresh_build_dir "$out"
out="$(cd "$out" && pwd)"

main="${MAIN_BUILD_DIR:-}"
if [ -z "$main" ] || [ ! -f "$main/CPackConfig.cmake" ]; then
  main="$out/build"
  cmake --preset release -B "$main" -DUPDATER_BUILD_TESTS=OFF >/dev/null
  cmake --build "$main" -j"$(nproc)"
fi
main="$(cd "$main" && pwd)"
(cd "$out" && cpack -G DEB --config "$main/CPackConfig.cmake" -B "$out/debs" >/dev/null)

version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$main/CPackConfig.cmake")"
fail() { echo "packages: $*" >&2; exit 1; }
shopt -s nullglob
debs=("$out"/debs/*.deb)
[ ${#debs[@]} -gt 0 ] || fail "no package was made"

for deb in "${debs[@]}"; do
  echo "== $(basename "$deb")"
  dpkg-deb -f "$deb" Package Version Depends
  # Dependencies are read off the binaries; an empty list would mean they were not.
  [ -n "$(dpkg-deb -f "$deb" Depends)" ] || fail "$(basename "$deb") names no dependencies"
  # Tags that stay are listed, each with its reason, in packaging/debian/lintian-expected.
  lintian --fail-on error,warning --suppress-tags-from-file "$root/packaging/debian/lintian-expected" "$deb"
  dpkg-deb -x "$deb" "$out/unpacked"
done

unpacked="$out/unpacked"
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
echo "packages: ${#debs[@]} package(s) made, lintian clean, programs run from the unpacked tree"
