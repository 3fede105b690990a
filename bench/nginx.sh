# Shared by the benchmark scripts (sourced, not run): an nginx on a free
# loopback port serving a folder (scripts/lib/nginx.sh), and the resources
# answer of a release (tools/publish-release).
#
#   bench_start_nginx WORK ROOT [SERVER_CONFIG]   sets bench_port, bench_nginx_pid;
#       access log WORK/access.log: "<request> <status> <body bytes sent> <range>
#       <end of the request, epoch seconds> <its duration, seconds>" (ms resolution)
#   bench_stop_nginx
#   bench_publish ROOT BASE_URL SKU VERSION FILE [FOLDER] [PUBLISH-RELEASE OPTION...]
#       the answer for FILE, served at /FOLDER/ (default downloads)

bench_top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$bench_top/scripts/lib/nginx.sh"

bench_start_nginx() {
  local work="$1" root="$2" extra="${3:-}"
  chmod 755 "$work" "$root"
  if ! nginx_start "$work" "$root" --log-format bench --server "    sendfile on;
    $extra"; then
    echo "nginx did not start" >&2
    return 1
  fi
  bench_port="$nginx_port"
  bench_nginx_pid="$nginx_pid"
}

bench_stop_nginx() {
  nginx_stop
  bench_nginx_pid=""
}

bench_publish() {
  local root="$1" base="$2" sku="$3" version="$4" file="$5" folder="${6:-downloads}"
  shift $(($# < 6 ? $# : 6))
  "$bench_top/tools/publish-release" --root "$root" --base-url "$base" --sku "$sku" --version "$version" \
    --installer "$file" --folder "$folder" --name "Bench $sku" "$@" >/dev/null
}
