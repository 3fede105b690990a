#!/usr/bin/env bash
# Tests the updater's Windows package (scripts/windows-package.sh) under Wine,
# in the caller's running prefix (WINEPREFIX; the Windows stage's): both
# programs and the MSI signed with a throw-away certificate made here and
# checked with `osslsigncode verify`; `msiexec /i ... /qn` installs into
# C:\Program Files\Telvora\Updater and the installed programs run; a newer MSI
# replaces the older one (one entry in the installed programs, the new version);
# `msiexec /x ... /qn` removes every file of it.
#
# Usage: scripts/windows-package-test.sh BUILD_DIR   (a cross build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "$1" && pwd)"
: "${WINEPREFIX:?windows-package-test: run it in a Wine prefix of your own (scripts/lib/wine-prefix.sh)}"
work="$(mktemp -d "$build/package-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
fail() { echo "windows-package-test: $*" >&2; exit 1; }

# A throw-away code-signing certificate; its key never leaves $work.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Telvora Package Test/O=Telvora" -addext "keyUsage=critical,digitalSignature" \
  -addext "extendedKeyUsage=codeSigning" >/dev/null 2>&1
export TELVORA_SIGN_CERT="$work/cert.pem" TELVORA_SIGN_KEY="$work/key.pem"
TELVORA_PACKAGE_VERSION=1.0.0 bash scripts/windows-package.sh "$build" "$work/old" >/dev/null
TELVORA_PACKAGE_VERSION=1.0.1 bash scripts/windows-package.sh "$build" "$work/new" >/dev/null
old="$work/old/telvora-updater-1.0.0-x64.msi"
new="$work/new/telvora-updater-1.0.1-x64.msi"
mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$work/new/telvora-updater-1.0.1-x64.zip")
[ -f "$work/zip/LICENSE.txt" ] || fail "the zip holds no LICENSE.txt"

verify() { osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.out" 2>&1; }
for f in "$old" "$new" "$work/zip/updater.exe" "$work/zip/updatemanager-cli.exe"; do
  verify "$f" || { cat "$work/verify.out" >&2; fail "$(basename "$f") is not signed as it should be"; }
done
# The build's own programs stay as they were built: only the package's copies are signed.
! verify "$build/updater/updater.exe" || fail "the build's updater.exe was signed in place"

installed="$WINEPREFIX/drive_c/Program Files/Telvora/Updater"
# "DisplayVersion" of every installed program named "Telvora Updater".
entries() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s </dev/null 2>/dev/null | tr -d '\r' |
    awk '/^HKEY_/ { key = $0; name = ""; version = "" }
         $1 == "DisplayName" { sub(/^[^R]*REG_SZ[ \t]*/, ""); names[key] = $0 }
         $1 == "DisplayVersion" { sub(/^[^R]*REG_SZ[ \t]*/, ""); versions[key] = $0 }
         END { for (k in names) if (names[k] == "Telvora Updater") print versions[k] }'
}
programs_run() { # VERSION
  for f in updater.exe updatemanager-cli.exe LICENSE.txt; do
    [ -f "$installed/$f" ] || fail "$1: $f was not installed"
  done
  verify "$installed/updater.exe" || fail "$1: the installed updater.exe is not the signed one"
  wine "$installed/updatemanager-cli.exe" --version </dev/null >"$work/version.out" 2>&1 ||
    fail "$1: the installed updatemanager-cli.exe does not run: $(cat "$work/version.out")"
  # Without arguments the window's program prints its usage and ends with 1.
  local status=0
  wine "$installed/updater.exe" </dev/null >"$work/usage.out" 2>&1 || status=$?
  [ "$status" = 1 ] && grep -q -- '--product-sku' "$work/usage.out" ||
    fail "$1: the installed updater.exe did not run (exit code $status): $(cat "$work/usage.out")"
}

wine msiexec /i "$(winepath -w "$old")" /qn </dev/null >/dev/null 2>&1 || fail "msiexec /i of 1.0.0 failed"
[ "$(entries)" = 1.0.0 ] || fail "after installing 1.0.0 the installed programs list '$(entries)'"
programs_run 1.0.0
wine msiexec /i "$(winepath -w "$new")" /qn </dev/null >/dev/null 2>&1 || fail "msiexec /i of 1.0.1 failed"
[ "$(entries)" = 1.0.1 ] || fail "after the upgrade to 1.0.1 the installed programs list '$(entries)'"
programs_run 1.0.1
wine msiexec /x "$(winepath -w "$new")" /qn </dev/null >/dev/null 2>&1 || fail "msiexec /x failed"
[ -z "$(entries)" ] || fail "after msiexec /x the installed programs list '$(entries)'"
left="$(find "$WINEPREFIX/drive_c/Program Files/Telvora" -mindepth 1 2>/dev/null || true)"
[ -z "$left" ] || fail "msiexec /x left $left"
echo "windows-package-test: signed, installed, upgraded and removed the MSI; the zip's programs are signed"
