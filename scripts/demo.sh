#!/usr/bin/env bash
# The updater against a built-in demo resources server, in one command:
#   - installs what is missing (scripts/setup.sh), makes a demo root key pair and
#     a demo release key pair (Ed25519, in the demo folder) and builds the updater
#     trusting the root key only (no built-in release key);
#   - publishes, on an nginx of its own on 127.0.0.1, a keys document signed by
#     the root key that lists the release key, and release 2.0.0 of the demo
#     product "demo" (tools/demo/installer.sh, padded to a few MB) signed with
#     the release key; nginx sends the installer slowly enough to watch the download;
#   - runs  updater --product-sku demo -- tools/demo/product.sh "hello world"
#     with HOME in a demo folder (the staging and state folders, the update
#     manager's logs and the data folder end up there), on the current display, or on a private Xvfb with a
#     screenshot of the downloading window when there is no display;
#   - tells what happened: the installer's run and what the restarted product said.
# nginx and Xvfb are stopped at the end whatever happens.
set -euo pipefail
cd "$(dirname "$0")/.."
top="$(pwd)"

bash scripts/setup.sh

# Everything of the run in one folder that nginx (which may drop to "nobody") can read.
demo="$(mktemp -d /tmp/telvora-demo.XXXXXX)"
chmod 755 "$demo"
mkdir -p "$demo/home" "$demo/www" "$demo/nginx" "$demo/key"
chmod 700 "$demo/key"

# The maker's side of signed releases: keys made for this run only
# (docs/release-signing.md). The root key, which would stay offline, vouches for
# the release key through the keys document; the updater is built trusting the
# root key alone, so the release passes only through that document.
openssl genpkey -algorithm ed25519 -out "$demo/key/demo-root.pem" 2>/dev/null
openssl genpkey -algorithm ed25519 -out "$demo/key/demo-release.pem" 2>/dev/null
chmod 600 "$demo/key/demo-root.pem" "$demo/key/demo-release.pem"
openssl pkey -in "$demo/key/demo-release.pem" -pubout -out "$demo/key/demo-release.pub"
root_key="$(openssl pkey -in "$demo/key/demo-root.pem" -pubout -outform DER | tail -c 32 | base64)"
public_key="$(openssl pkey -in "$demo/key/demo-release.pem" -pubout -outform DER | tail -c 32 | base64)"

build="${BUILD_DIR:-build-demo}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DUPDATER_BUILD_TESTS=OFF \
  -DUPDATER_RELEASE_KEYS="" -DUPDATER_ROOT_KEYS="$root_key" -DUPDATER_ROOT_THRESHOLD=1 >/dev/null
cmake --build "$build" -j"$(nproc)" --target updater
updater="$top/$build/updater/updater"

nginx_pid="" xvfb_pid="" updater_pid=""
cleanup() {
  for pid in "$updater_pid" "$nginx_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM
source scripts/lib/demo-servers.sh

# The demo installer, version 2.0.0, padded with comment lines after its "exit 0"
# so that the download is big enough to be seen.
installer="$demo/demo-setup-2.0.0.sh"
sed 's/@VERSION@/2.0.0/' tools/demo/installer.sh > "$installer"
head -c 2400000 /dev/urandom | base64 -w 76 | sed 's/^/# /' >> "$installer"
chmod 755 "$installer"

# nginx sends the installer in about four seconds.
demo_start_nginx "$demo" 800k || exit 1
host="http://127.0.0.1:$demo_port"
tools/publish-release keys --root "$demo/www" --version 1 \
  --expires "$(date -u -d '+30 days' +%Y-%m-%dT%H:%M:%SZ)" \
  --release-key "$demo/key/demo-release.pub" --sign-with "$demo/key/demo-root.pem"
tools/publish-release --root "$demo/www" --base-url "$host" --sku demo --version 2.0.0 \
  --name "Demo Product" --installer "$installer" \
  --key "$demo/key/demo-release.pem" --expires "$(date -u -d '+1 day' +%Y-%m-%dT%H:%M:%SZ)"

# The current display if there is one, otherwise a private Xvfb.
screenshot=""
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  display="$DISPLAY"
else
  demo_start_xvfb "$demo" || exit 1
  display="$demo_display"
  screenshot="$demo/downloading.png"
fi
echo "demo: resources server $host, display $display, demo folder $demo"

# The run itself; the product restarted by the updater writes into the same log.
env HOME="$demo/home" XDG_CONFIG_HOME="$demo/home/.config" XDG_CACHE_HOME="$demo/home/.cache" XDG_STATE_HOME="$demo/home/.local/state" DISPLAY="$display" TELVORA_RESOURCES_HOST="$host" \
  "$updater" --product-sku demo -- "$top/tools/demo/product.sh" "hello world" >"$demo/updater.out" 2>&1 &
updater_pid=$!

if [ -n "$screenshot" ]; then
  window=""
  for _ in $(seq 100); do
    window="$(DISPLAY="$display" xdotool search --onlyvisible --name '^Auto Update$' 2>/dev/null | head -n1 || true)"
    [ -n "$window" ] && break
    kill -0 "$updater_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$window" ]; then
    sleep 1.5 # some of the download on the bar
    DISPLAY="$display" import -window "$window" "$screenshot" 2>/dev/null || screenshot=""
  else
    screenshot=""
  fi
fi

# Bounded wait for the updater to end.
demo_wait "$updater_pid"
status="$demo_status"
updater_pid_was="$updater_pid"
updater_pid=""
if [ -z "$status" ]; then
  kill "$updater_pid_was" 2>/dev/null || true
  echo "demo: the updater did not end within two minutes" >&2
  exit 1
fi

# The product runs on its own after the updater ended: wait a moment for its word.
product_log="$demo/home/demo-product/started.log"
for _ in $(seq 50); do
  [ -s "$product_log" ] && break
  sleep 0.1
done

echo
echo "== updater exit code: $status"
echo "== installer: $(cat "$demo/home/demo-product/install.log" 2>/dev/null || echo 'did not run')"
echo "== product:   $(cat "$product_log" 2>/dev/null || echo 'was not started again')"
echo "== installed version: $(cat "$demo/home/demo-product/version" 2>/dev/null || echo none)"
manager_log="$(ls "$demo"/home/updatemanager/logs/*.log 2>/dev/null | tail -n1)"
held="$(grep -o 'expected sha256:[0-9a-f]*' "$manager_log" 2>/dev/null | head -n1 | cut -d: -f2 || true)"
keys_taken="$(grep -o 'Keys document version [0-9]* taken' "$manager_log" 2>/dev/null | head -n1 || true)"
echo "== keys document: root key $root_key built in; ${keys_taken:-no keys document taken}, listing release key $public_key"
echo "== signed release: installer held to SHA-256 ${held:-(not checked)}"
echo "== recorded as installed: $(grep '^demo ' "$demo/home/.local/state/telvora/installed-versions.txt" 2>/dev/null || echo nothing)"
echo "== staging folder: $(ls -A "$demo/home/.cache/telvora/updater/demo" 2>/dev/null | tr '\n' ' ')(installer files are removed after the install)"
echo "== update manager log: $manager_log"
[ -n "$screenshot" ] && echo "== screenshot of the download: $screenshot"
[ "$status" -eq 0 ] && [ -s "$product_log" ]
