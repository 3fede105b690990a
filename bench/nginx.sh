# Shared by the benchmark scripts (sourced, not run): an nginx on a free
# loopback port serving a folder, and the resources answer of a release.
#
#   bench_start_nginx WORK ROOT [SERVER_CONFIG]   sets bench_port, bench_nginx_pid;
#       access log WORK/access.log: "<request> <status> <body bytes sent> <range>
#       <end of the request, epoch seconds> <its duration, seconds>" (ms resolution)
#   bench_stop_nginx
#   bench_publish ROOT BASE_URL SKU VERSION FILE [FOLDER]
#       the answer for FILE, served at /FOLDER/ (default downloads)

bench_start_nginx() {
  local work="$1" root="$2" extra="${3:-}"
  chmod 755 "$work" "$root"
  bench_port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  cat > "$work/nginx.conf" <<CONF
worker_processes 1;
error_log $work/error.log;
pid $work/nginx.pid;
events { worker_connections 64; }
http {
  log_format bench '"\$request" \$status \$body_bytes_sent "\$http_range" \$msec \$request_time';
  access_log $work/access.log bench;
  sendfile on;
  client_body_temp_path $work/client_temp;
  proxy_temp_path $work/proxy_temp;
  fastcgi_temp_path $work/fastcgi_temp;
  uwsgi_temp_path $work/uwsgi_temp;
  scgi_temp_path $work/scgi_temp;
  server {
    listen 127.0.0.1:$bench_port;
    root $root;
    location /api/resources/ { default_type application/json; }
    $extra
  }
}
CONF
  /usr/sbin/nginx -p "$work" -c "$work/nginx.conf" -g 'daemon off;' &
  bench_nginx_pid=$!
  for _ in $(seq 1 100); do
    curl -s -o /dev/null "http://127.0.0.1:$bench_port/" && return 0
    sleep 0.1
  done
  echo "nginx did not start" >&2
  return 1
}

bench_stop_nginx() {
  if [ -n "${bench_nginx_pid:-}" ]; then
    kill "$bench_nginx_pid" 2>/dev/null || true
    wait "$bench_nginx_pid" 2>/dev/null || true
    bench_nginx_pid=""
  fi
}

bench_publish() {
  local root="$1" base="$2" sku="$3" version="$4" file="$5" folder="${6:-downloads}"
  local name size md5
  name="$(basename "$file")"
  size="$(stat -c %s "$file")"
  md5="$(md5sum "$file" | cut -c1-32)"
  mkdir -p "$root/api/resources/soft/$sku/windows"
  cat > "$root/api/resources/soft/$sku/windows/latest" <<JSON
{"total": 1, "resources": [{"product_sku": "$sku", "name": "Bench $sku", "version": "$version",
  "permalink": "$base/$folder/$name", "resources_site_link": "$base/",
  "platform_min_version": "", "platform_max_version": "", "size": $size, "checksum": "$md5"}]}
JSON
  chmod -R a+rX "$root"
}
