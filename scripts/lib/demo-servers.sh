# Shared by the demo scripts (sourced, not run): the demo's own nginx and Xvfb.
# Both are started by the caller's shell, so its cleanup can stop exactly them
# by the pids these functions set.
#
#   demo_start_nginx DEMO RATE   serves DEMO/www on 127.0.0.1 (the resources API
#       as JSON, /downloads/ sent at RATE, e.g. 800k), all of nginx's files in
#       DEMO/nginx; sets demo_port and nginx_pid; tries a few free ports
#       (scripts/lib/nginx.sh)
#   demo_start_xvfb DEMO         a private Xvfb (log DEMO/xvfb.log); sets
#       xvfb_pid and demo_display
#   demo_wait PID                waits up to two minutes for a child of the
#       caller's shell to end; sets demo_status to its exit code, or to "" when
#       it is still running

source "$(dirname "${BASH_SOURCE[0]}")/nginx.sh"

demo_start_nginx() {
  local demo="$1" rate="$2"
  demo_port=""
  if nginx_start "$demo/nginx" "$demo/www" --server "    location /downloads/ { limit_rate $rate; }"; then
    demo_port="$nginx_port"
    return 0
  fi
  echo "demo: nginx did not start:" >&2
  cat "$demo/nginx/error.log" >&2 || true
  return 1
}

demo_start_xvfb() {
  local demo="$1" number
  exec {demo_xvfb_fd}<> <(:)
  Xvfb -displayfd "$demo_xvfb_fd" -screen 0 1024x768x24 -nolisten tcp >"$demo/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t 20 -u "$demo_xvfb_fd" number || { echo "demo: Xvfb did not start" >&2; return 1; }
  demo_display=":$number"
}

demo_wait() {
  local pid="$1"
  demo_status=""
  for _ in $(seq 1200); do
    if ! kill -0 "$pid" 2>/dev/null; then
      set +e; wait "$pid"; demo_status=$?; set -e
      return 0
    fi
    sleep 0.1
  done
}
