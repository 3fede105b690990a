# Shared by the demo scripts (sourced, not run): the demo's own nginx and Xvfb.
# Both are started by the caller's shell, so its cleanup can stop exactly them
# by the pids these functions set.
#
#   demo_start_nginx DEMO RATE   serves DEMO/www on 127.0.0.1 (the resources API
#       as JSON, /downloads/ sent at RATE, e.g. 800k), all of nginx's files in
#       DEMO/nginx; sets demo_port and nginx_pid; tries a few free ports
#   demo_start_xvfb DEMO         a private Xvfb (log DEMO/xvfb.log); sets
#       xvfb_pid and demo_display
#   demo_wait PID                waits up to two minutes for a child of the
#       caller's shell to end; sets demo_status to its exit code, or to "" when
#       it is still running

demo_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# One attempt on one port: a port found free may be taken before nginx binds it.
demo_try_nginx() {
  local demo="$1" rate="$2" port="$3"
  mkdir -p "$demo/nginx"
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
    location /downloads/ { limit_rate $rate; }
  }
}
CONF
  nginx -p "$demo/nginx" -c "$demo/nginx/nginx.conf" -e "$demo/nginx/error.log" &
  nginx_pid=$!
  for _ in $(seq 50); do
    if curl -s -o /dev/null "http://127.0.0.1:$port/"; then return 0; fi
    kill -0 "$nginx_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$nginx_pid" 2>/dev/null || true
  wait "$nginx_pid" 2>/dev/null || true
  nginx_pid=""
  return 1
}

demo_start_nginx() {
  local demo="$1" rate="$2" candidate
  demo_port=""
  for _ in 1 2 3 4 5; do
    candidate="$(demo_free_port)"
    if demo_try_nginx "$demo" "$rate" "$candidate"; then demo_port="$candidate"; return 0; fi
  done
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
