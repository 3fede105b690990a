#!/usr/bin/env bash
# The updater's own Windows package from a cross build (scripts/windows-app-build.sh):
#   OUT_DIR/telvora-updater-VERSION-x64.msi   per machine, into
#       C:\Program Files\Telvora\Updater\ (updater.exe, updatemanager-cli.exe,
#       LICENSE.txt); its fixed upgrade code makes a newer MSI replace an older one
#   OUT_DIR/telvora-updater-VERSION-x64.zip   the same three files, for makers who
#       put the programs into an installer of their own
# With TELVORA_SIGN_CERT and TELVORA_SIGN_KEY set (scripts/windows-sign.sh), both
# programs are signed before they are packed, and the MSI after it is built.
#
# Usage: scripts/windows-package.sh [BUILD_DIR [OUT_DIR]]
#   BUILD_DIR: default build-windows-app; OUT_DIR: default BUILD_DIR/package
#   TELVORA_PACKAGE_VERSION: the MSI's version (a.b.c), default the project's
set -euo pipefail
cd "$(dirname "$0")/.."
top="$(pwd)"
build="$(cd "${1:-build-windows-app}" && pwd)"
out="${2:-$build/package}"
version="${TELVORA_PACKAGE_VERSION:-$(sed -n 's/^project(TelvoraUpdater VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)}"
for f in "$build/updater/updater.exe" "$build/cli/updatemanager-cli.exe"; do
  [ -f "$f" ] || { echo "windows-package: $f is missing: cross-build first" >&2; exit 1; }
done
command -v wixl >/dev/null || { echo "windows-package: wixl (Debian package wixl) is missing" >&2; exit 1; }

mkdir -p "$out"
out="$(cd "$out" && pwd)"
stage="$(mktemp -d "$out/.stage.XXXXXX")"
trap 'rm -rf "$stage"' EXIT
cp "$build/updater/updater.exe" "$build/cli/updatemanager-cli.exe" "$stage/"
# The licence texts: the updater's and those of the libraries linked into it.
cp packaging/debian/copyright "$stage/LICENSE.txt"
signing=0
if [ -n "${TELVORA_SIGN_CERT:-}" ] || [ -n "${TELVORA_SIGN_KEY:-}" ]; then
  signing=1
  bash scripts/windows-sign.sh "$stage/updater.exe" "$stage/updatemanager-cli.exe"
fi

name="telvora-updater-$version-x64"
rm -f "$out/$name.msi" "$out/$name.zip"
# wixl finds the files named in the source relative to its current folder.
(cd "$stage" && wixl -a x64 -D Version="$version" -o "$out/$name.msi" "$top/packaging/windows/telvora-updater.wxs")
[ "$signing" = 0 ] || bash scripts/windows-sign.sh "$out/$name.msi"
(cd "$stage" && cmake -E tar cf "$out/$name.zip" --format=zip updater.exe updatemanager-cli.exe LICENSE.txt)
echo "windows-package: $out/$name.msi"
echo "windows-package: $out/$name.zip"
