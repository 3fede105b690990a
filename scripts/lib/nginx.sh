# Shared by the demo and benchmark scripts (sourced, not run): nginx on a free
# port of 127.0.0.1 with the one configuration of scripts/lib/nginx.conf.in,
# which tests/support/NginxServer fills in the same way. nginx is started by the
# caller's shell, so its cleanup can stop exactly it by the pid set here.
#
#   nginx_conf WORK ROOT PORT [OPTION...]   prints the configuration
#   nginx_start WORK ROOT [OPTION...]       writes WORK/nginx.conf and starts nginx
#       serving ROOT, all of its own files in WORK (error.log, access.log...);
#       tries a few free ports; sets nginx_port and nginx_pid, or returns 1
#   nginx_stop                              stops the nginx of nginx_start
# Options:
#   --log-format probe|bench|combined   the access log's format (default combined)
#   --tls CERTIFICATE KEY               HTTPS with that chain and key (PEM)
#   --server TEXT                       lines for the server block ("location
#                                       /downloads/ { limit_rate 800k; }")

nginx_conf_template="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/nginx.conf.in"

nginx_conf() {
  local work="$1" root="$2" port="$3"
  shift 3
  local format=combined certificate="" key="" server="" line
  while [ $# -gt 0 ]; do
    case "$1" in
      --log-format) format="$2"; shift 2 ;;
      --tls) certificate="$2"; key="$3"; shift 3 ;;
      --server) server="$2"; shift 2 ;;
      *) echo "nginx_conf: unknown option $1" >&2; return 2 ;;
    esac
  done
  # The same steps as NginxConfig in tests/support/NginxServer.cpp, line by line.
  while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in
      @PLAIN@*) [ -z "$certificate" ] || continue; line="${line#@PLAIN@}" ;;
      @TLS@*) [ -n "$certificate" ] || continue; line="${line#@TLS@}" ;;
    esac
    line="${line//@WORK@/"$work"}"
    line="${line//@ROOT@/"$root"}"
    line="${line//@PORT@/"$port"}"
    line="${line//@ACCESS_LOG_FORMAT@/"$format"}"
    line="${line//@CERTIFICATE@/"$certificate"}"
    line="${line//@CERTIFICATE_KEY@/"$key"}"
    line="${line//@SERVER_CONFIG@/"$server"}"
    printf '%s\n' "$line"
  done < "$nginx_conf_template"
}

nginx_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

nginx_start() {
  local work="$1" root="$2"
  shift 2
  local scheme=http candidate
  case " $* " in *" --tls "*) scheme=https ;; esac
  mkdir -p "$work"
  nginx_port="" nginx_pid=""
  # A port found free may be taken before nginx binds it: a few attempts.
  for _ in 1 2 3 4 5; do
    candidate="$(nginx_free_port)"
    nginx_conf "$work" "$root" "$candidate" "$@" > "$work/nginx.conf" || return 2
    /usr/sbin/nginx -p "$work/" -c "$work/nginx.conf" -e "$work/error.log" &
    nginx_pid=$!
    for _ in $(seq 100); do
      if curl -sk -o /dev/null "$scheme://127.0.0.1:$candidate/"; then
        nginx_port="$candidate"
        return 0
      fi
      kill -0 "$nginx_pid" 2>/dev/null || break
      sleep 0.1
    done
    nginx_stop
  done
  return 1
}

nginx_stop() {
  if [ -n "${nginx_pid:-}" ]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=""
  fi
}
