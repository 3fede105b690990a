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
mkdir -p "$demo/www" "$demo/nginx" "$demo/product"
export WINEPREFIX="$demo/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

nginx_pid="" xvfb_pid=""
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  for pid in "$nginx_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The installer: the recording program with a few MB after its image (Windows
# ignores bytes past the last section).
installer="$demo/demo-setup-2.0.0.exe"
cp "$recorder" "$installer"
head -c 3000000 /dev/urandom >> "$installer"
cp "$recorder" "$demo/product/product.exe"

port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
cat > "$demo/nginx/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $demo/nginx/nginx.pid;
error_log $demo/nginx/error.log;
events { worker_connections 64; }
http {
  access_log $demo/nginx/access.log;
  client_body_temp_path $demo/nginx/body;
  proxy_temp_path $demo/nginx/proxy;
  fastcgi_temp_path $demo/nginx/fastcgi;
  uwsgi_temp_path $demo/nginx/uwsgi;
  scgi_temp_path $demo/nginx/scgi;
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:$port;
    root $demo/www;
    location /api/resources/ { default_type application/json; }
    location /downloads/ { limit_rate 600k; }
  }
}
CONF
nginx -p "$demo/nginx" -c "$demo/nginx/nginx.conf" -e "$demo/nginx/error.log" &
nginx_pid=$!
host="http://127.0.0.1:$port"
for _ in $(seq 50); do curl -s -o /dev/null "$host/" && break; sleep 0.1; done
tools/publish-release --root "$demo/www" --base-url "$host" --sku demo --version 2.0.0 \
  --name "Demo Product" --installer "$installer"

exec {xvfb_fd}<> <(:)
Xvfb -displayfd "$xvfb_fd" -screen 0 1024x768x24 -nolisten tcp >"$demo/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 20 -u "$xvfb_fd" number || { echo "windows-demo: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"
wineboot -i >/dev/null 2>&1
wineserver -w
# Wine links the profile's shell folders (Downloads, Desktop...) to the host's home
# folder, where they would also be seen as links, not folders; on Windows they
# are folders of the profile. This prefix is ours: make them so.
profile="$WINEPREFIX/drive_c/users/$(id -un)"
for link in "$profile"/*; do
  if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
done

record_win="$(winepath -w "$demo/record.txt" 2>/dev/null)"
product_win="$(winepath -w "$demo/product/product.exe" 2>/dev/null)"
echo "windows-demo: resources server $host, display $DISPLAY, demo folder $demo"
env TELVORA_RESOURCES_HOST="$host" RECORD_ARGS_FILE="$record_win" \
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

status=""
for _ in $(seq 1200); do
  if ! kill -0 "$updater_pid" 2>/dev/null; then
    set +e; wait "$updater_pid"; status=$?; set -e
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || { kill "$updater_pid" 2>/dev/null || true; echo "windows-demo: the updater did not end" >&2; exit 1; }
for _ in $(seq 50); do [ "$(cat "$demo/record.txt" 2>/dev/null | wc -l)" -ge 2 ] && break; sleep 0.1; done

echo
echo "== updater exit code: $status"
echo "== installer and product runs (arguments in brackets):"
cat "$demo/record.txt" 2>/dev/null || echo "   none"
echo "== Downloads: $(ls -A "$profile/Downloads" 2>/dev/null | tr '\n' ' ')"
echo "== update manager logs: $(ls "$profile/updatemanager/logs" 2>/dev/null | tr '\n' ' ')"
echo "== data folder C:\\ProgramData\\Telvora: $(ls -A "$WINEPREFIX/drive_c/ProgramData/Telvora" 2>/dev/null | tr '\n' ' ')"
# Exit code 0 says only that the update ended: the updater ends with 0 after
# "Update failed." too (its caller is not told why). The demo worked when the
# installer ran with "/SILENT" and the product was started again after it.
if [ "$status" -ne 0 ] || ! grep -q '^run: \[/SILENT\]$' "$demo/record.txt" 2>/dev/null ||
   [ "$(grep -c '^run:' "$demo/record.txt" 2>/dev/null || true)" -lt 2 ]; then
  echo "windows-demo: the update did not complete (the update manager's log is in $profile/updatemanager/logs)" >&2
  exit 1
fi
