#!/usr/bin/env bash
# The Windows updater end to end under Wine, once, on a private Xvfb:
#   - uses the cross build in build-windows-app/ (see the README's Windows section);
#   - publishes release 2.0.0 of the product "demo" whose installer is the test
#     program record_args_probe.exe (padded to a few MB), on an nginx of its own on
#     127.0.0.1 that sends the installer slowly enough to watch;
#   - runs  updater.exe --product-sku demo -- <product.exe> "arg one" b  in a
#     throw-away Wine prefix, the product being the same recording program;
#   - saves a screenshot of the downloading window (docs/downloading-windows.png
#     when SCREENSHOT names no other file) and tells what the installer and the
#     product were given, the exit code and the Windows folders used.
# nginx, Xvfb and the prefix's Wine server are stopped at the end whatever happens.
set -euo pipefail
cd "$(dirname "$0")/.."
top="$(pwd)"
build="$top/${WINDOWS_APP_BUILD_DIR:-build-windows-app}"
updater="$build/updater/updater.exe"
recorder="$build/tests/probes/record_args_probe.exe"
screenshot="${SCREENSHOT:-$top/docs/downloading-windows.png}"
for f in "$updater" "$recorder"; do
  [ -f "$f" ] || { echo "windows-demo: $f is missing: build build-windows-app first" >&2; exit 1; }
done

demo="$(mktemp -d /tmp/telvora-windows-demo.XXXXXX)"
chmod 755 "$demo"
mkdir -p "$demo/www" "$demo/nginx" "$demo/product" "$demo/records"
source scripts/lib/wine-prefix.sh
wine_use_prefix "$demo/wineprefix"

nginx_pid="" xvfb_pid=""
cleanup() {
  wine_stop
  for pid in "$nginx_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM
source scripts/lib/demo-servers.sh

# The installer: the recording program with a few MB after its image (Windows
# ignores bytes past the last section).
installer="$demo/demo-setup-2.0.0.exe"
cp "$recorder" "$installer"
head -c 3000000 /dev/urandom >> "$installer"
cp "$recorder" "$demo/product/product.exe"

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

# Each copy of the recording program writes its runs to NAME.calls there.
records_win="$(winepath -w "$demo/records" 2>/dev/null)"
product_win="$(winepath -w "$demo/product/product.exe" 2>/dev/null)"
echo "windows-demo: resources server $host, display $DISPLAY, demo folder $demo"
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
echo "== installer runs (arguments in brackets):"
cat "$demo/records/demo-setup-2.0.0.calls" 2>/dev/null || echo "   none"
echo "== product runs:"
cat "$demo/records/product.calls" 2>/dev/null || echo "   none"
echo "== staging folder %LOCALAPPDATA%\\Telvora\\Updater\\demo: $(ls -A "$profile/AppData/Local/Telvora/Updater/demo" 2>/dev/null | tr '\n' ' ')"
echo "== update manager logs: $(ls "$profile/updatemanager/logs" 2>/dev/null | tr '\n' ' ')"
echo "== data folder C:\\ProgramData\\Telvora: $(ls -A "$WINEPREFIX/drive_c/ProgramData/Telvora" 2>/dev/null | tr '\n' ' ')"
# Exit code 0 says only that the update ended: the updater ends with 0 after
# "Update failed." too (its caller is not told why). The demo worked when the
# installer ran with "/SILENT" and the product was started again after it.
if [ "$status" -ne 0 ] || [ "$(cat "$demo/records/demo-setup-2.0.0.calls" 2>/dev/null)" != "[/SILENT]" ] ||
   [ ! -s "$demo/records/product.calls" ]; then
  echo "windows-demo: the update did not complete (the update manager's log is in $profile/updatemanager/logs)" >&2
  exit 1
fi
