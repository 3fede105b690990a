#!/usr/bin/env bash
# The Windows updater end to end under Wine, once, on a private Xvfb:
#   - uses the cross build in build-windows-app/ (see the README's Windows section);
#   - makes the demo product's NSIS installers for 1.0.0 and 2.0.0
#     (windows/demo/demo-product.nsi, padded to a few MB) and installs 1.0.0
#     silently into C:\Program Files\Telvora Demo in a throw-away Wine prefix;
#   - publishes release 2.0.0 of the product "demo" on an nginx of its own on
#     127.0.0.1 that sends the installer slowly enough to watch;
#   - runs  updater.exe --product-sku demo -- "C:\Program Files\Telvora Demo\product.exe" "arg one" b,
#     which downloads and verifies 2.0.0, runs its installer with /SILENT and starts
#     the product (which records its arguments) again;
#   - saves a screenshot of the downloading window (docs/downloading-windows.png
#     when SCREENSHOT names no other file), tells what the product was given, the
#     exit code and the Windows folders used, and asks updatemanager-cli.exe with
#     the demo's scanner definition (windows/demo/demo-scanner.json) which version
#     is installed before and after: 1.0.0 with an update, then 2.0.0 up to date.
# nginx, Xvfb and the prefix's Wine server are stopped at the end whatever happens;
# the demo folder (with the prefix) is kept to look at, or, after a run that
# worked, removed with WINDOWS_DEMO_REMOVE=1 (as the Windows stage runs it).
set -euo pipefail
cd "$(dirname "$0")/.."
top="$(pwd)"
build="${WINDOWS_APP_BUILD_DIR:-build-windows-app}"
case "$build" in /*) ;; *) build="$top/$build" ;; esac
updater="$build/updater/updater.exe"
cli="$build/cli/updatemanager-cli.exe"
screenshot="${SCREENSHOT:-$top/docs/downloading-windows.png}"
for f in "$updater" "$cli" "$build/windows/demo/1.0.0/product.exe" "$build/windows/demo/2.0.0/product.exe"; do
  [ -f "$f" ] || { echo "windows-demo: $f is missing: build build-windows-app first" >&2; exit 1; }
done

demo="$(mktemp -d /tmp/telvora-windows-demo.XXXXXX)"
chmod 755 "$demo"
mkdir -p "$demo/www" "$demo/nginx" "$demo/records"
source scripts/lib/wine-prefix.sh
wine_use_prefix "$demo/wineprefix"

nginx_pid="" xvfb_pid=""
cleanup() {
  local exit_status=$?
  wine_stop
  for pid in "$nginx_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  [ "$exit_status" != 0 ] || [ "${WINDOWS_DEMO_REMOVE:-0}" != 1 ] || rm -rf "$demo"
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM
source scripts/lib/demo-servers.sh
source scripts/lib/windows-demo-product.sh

# The installers: NSIS, with a few MB after the newer one's data (its own
# check of the file stops at the end of its data) so that the download shows.
demo_nsis_installer "$build" 1.0.0 "$demo/demo-setup-1.0.0.exe"
installer="$demo/demo-setup-2.0.0.exe"
demo_nsis_installer "$build" 2.0.0 "$installer"
head -c 3000000 /dev/urandom >> "$installer"

demo_start_nginx "$demo" 600k || exit 1
host="http://127.0.0.1:$demo_port"
tools/publish-release --root "$demo/www" --base-url "$host" --sku demo --version 2.0.0 \
  --name "Demo Product" --installer "$installer"

demo_start_xvfb "$demo" || exit 1
export DISPLAY="$demo_display"
# A fresh prefix as users have it: the profile's shell folders are Wine's links
# to the home folder.
wine_boot
profile="$WINEPREFIX/drive_c/users/$(id -un)"

# The product writes its runs to product.calls there.
records_win="$(winepath -w "$demo/records" 2>/dev/null)"
product_win='C:\Program Files\Telvora Demo\product.exe'
scanner_win="$(winepath -w "$top/windows/demo/demo-scanner.json" 2>/dev/null)"
echo "windows-demo: resources server $host, display $DISPLAY, demo folder $demo"
# What updatemanager-cli.exe reports for the demo: installed, latest, status.
demo_status() {
  TELVORA_RESOURCES_HOST="$host" wine "$cli" status --scanner "$scanner_win" --json demo </dev/null 2>/dev/null |
    tr -d '\r' | python3 -c 'import json, sys
p = json.load(sys.stdin)["products"][0]
print(p["installed"], p["latest"], p["status"], sep=" / ")'
}
wine "$demo/demo-setup-1.0.0.exe" /SILENT </dev/null >/dev/null 2>&1
before="$(demo_status)"
echo "== before: installed / latest / status: $before"
env TELVORA_RESOURCES_HOST="$host" RECORD_ARGS_DIR="$records_win" \
  wine "$updater" --product-sku demo -- "$product_win" "arg one" b >"$demo/updater.out" 2>&1 &
updater_pid=$!

window=""
for _ in $(seq 300); do
  window="$(xdotool search --onlyvisible --name '^Auto Update$' 2>/dev/null | head -n1 || true)"
  [ -n "$window" ] && break
  kill -0 "$updater_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -n "$window" ]; then
  sleep 2 # some of the download on the bar
  import -window "$window" "$screenshot" 2>/dev/null && echo "windows-demo: screenshot $screenshot"
fi

demo_wait "$updater_pid"
status="$demo_status"
[ -n "$status" ] || { kill "$updater_pid" 2>/dev/null || true; echo "windows-demo: the updater did not end" >&2; exit 1; }
# The product is started again as the updater ends: give it a moment.
for _ in $(seq 100); do [ -s "$demo/records/product.calls" ] && break; sleep 0.1; done

echo
echo "== updater exit code: $status"
after="$(demo_status)"
echo "== product runs (arguments in brackets):"
cat "$demo/records/product.calls" 2>/dev/null || echo "   none"
echo "== staging folder %LOCALAPPDATA%\\Telvora\\Updater\\demo: $(ls -A "$profile/AppData/Local/Telvora/Updater/demo" 2>/dev/null | tr '\n' ' ')"
echo "== update manager logs: $(ls "$profile/updatemanager/logs" 2>/dev/null | tr '\n' ' ')"
echo "== data folder C:\\ProgramData\\Telvora: $(ls -A "$WINEPREFIX/drive_c/ProgramData/Telvora" 2>/dev/null | tr '\n' ' ')"
echo "== installed into C:\\Program Files\\Telvora Demo: $(ls -A "$WINEPREFIX/drive_c/Program Files/Telvora Demo" 2>/dev/null | tr '\n' ' ')"
echo "== after: installed / latest / status: $after"
# Exit code 0 says only that the update ended: the updater ends with 0 after
# "Update failed." too (its caller is not told why). The demo worked when 1.0.0
# was found with an update, the product was started again with the caller's
# arguments, and 2.0.0 is then installed with nothing to update.
if [ "$status" -ne 0 ] || [ "$before" != "1.0.0.0 / 2.0.0 / update needed" ] ||
   [ "$(cat "$demo/records/product.calls" 2>/dev/null)" != "[arg one][b]" ] ||
   [ "$after" != "2.0.0.0 / 2.0.0 / up-to-date" ]; then
  echo "windows-demo: the update did not complete (the update manager's log is in $profile/updatemanager/logs)" >&2
  exit 1
fi
