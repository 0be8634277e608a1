#!/usr/bin/env bash
# The server beside its floors, measured in one run on loopback:
#   /healthz against nginx serving a small static file (same client, same threads);
#   posts on Redis against the store's own calls alone (board_store_load) and redis-benchmark's
#   ZADD; the probe with 64 slow clients held; RSS under header floods; SIGTERM's time.
#   server/load/floors.sh [SECONDS (default 5)] [THREADS (default 4)]
# Builds nothing: build virus-board and board_store_load first.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${VIRUS_BUILD:-$here/../../build/default/server}"
seconds="${1:-5}" threads="${2:-4}"
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in ${pids[@]+"${pids[@]}"}; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_http() { for _ in $(seq 200); do curl -sf "$1" >/dev/null && return; sleep 0.05; done; }
rate() { awk '/^Requests\/sec/ {printf "%.0f", $2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
run_wrk() {  # connections url [script [args...]]; prints "rate p99"
  local c="$1" url="$2" script=() out
  shift 2
  if [ $# -gt 0 ]; then script=(-s "$1"); shift; fi
  out="$(wrk -t"$threads" -c"$c" -d"${seconds}s" --latency ${script[@]+"${script[@]}"} "$url" \
    ${1+--} "$@")"
  echo "$(rate <<<"$out") $(awk '$1 == "99%" {print $2}' <<<"$out")"
}
echo "wrk -t$threads -d${seconds}s per run; server --io-threads $threads; nginx worker_processes $threads; $(nproc) cores"

# nginx and a static file of the size of /healthz's answer.
nport="$(free_port)"
mkdir -p "$work/nginx/logs" "$work/www"
printf '{"status":"ok"}' >"$work/www/healthz"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes $threads;
error_log $work/nginx/logs/error.log;
pid $work/nginx/nginx.pid;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server { listen 127.0.0.1:$nport; root $work/www; keepalive_requests 100000; }
}
CONF
/usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' &
pids+=($!)
wait_http "http://127.0.0.1:$nport/healthz"

rport="$(free_port)"
redis-server --bind 127.0.0.1 --port "$rport" --save '' --appendonly no --dir "$work" >/dev/null &
pids+=($!)
for _ in $(seq 100); do redis-cli -p "$rport" ping >/dev/null 2>&1 && break; sleep 0.05; done

sport="$(free_port)"
# The same 16 Redis connections, one call in flight on each, as board_store_load's 16 threads.
"$build/virus-board" --port "$sport" --io-threads "$threads" --threads 16 --redis-pool 16 \
  --rate-address 0 --rate-player 0 \
  --players-per-day 0 --log-level error --redis "127.0.0.1:$rport" --redis-volatile >/dev/null &
server=$!
pids+=($server)
url="http://127.0.0.1:$sport"
wait_http "$url/healthz"

read -r nginx_rate nginx_p99 < <(run_wrk 16 "http://127.0.0.1:$nport/healthz")
read -r health_rate health_p99 < <(run_wrk 16 "$url/healthz")
printf '%-46s %9s req/s  p99 %s\n' "nginx, static file, 16 clients" "$nginx_rate" "$nginx_p99"
printf '%-46s %9s req/s  p99 %s   = %sx nginx (goal 0.70)\n' "/healthz, 16 clients" \
  "$health_rate" "$health_p99" "$(ratio "$health_rate" "$nginx_rate")"

zadd="$(redis-benchmark -p "$rport" -c 16 -n 300000 -r 1000000 --csv -t zadd |
  awk -F'"' '/ZADD/ {printf "%.0f", $4}')"
read -r alone script < <("$build/board_store_load" "127.0.0.1:$rport" 16 "$seconds")
printf '%-46s %9s req/s\n' "redis-benchmark ZADD, 16 clients" "$zadd"
printf '%-46s %9s req/s\n' "the store's calls for a post alone, 16 threads" "$alone"
printf '%-46s %9s req/s\n' "the post script alone, 16 threads" "$script"
: >"$work/players"
for i in $(seq 500); do
  curl -sf -X POST "$url/v1/players" |
    python3 -c 'import json,sys; d=json.load(sys.stdin); print(d["player_id"], d["token"])' \
      >>"$work/players"
done
for c in 16 64; do
  read -r post_rate post_p99 < <(run_wrk "$c" "$url" "$here/post.lua" "$work/players")
  printf '%-46s %9s req/s  p99 %s   = %sx the store alone, %sx the script alone (goal 0.70)\n' \
    "posts on Redis through HTTP, $c clients" "$post_rate" "$post_p99" \
    "$(ratio "$post_rate" "$alone")" "$(ratio "$post_rate" "$script")"
done

python3 "$here/attack.py" slow "$sport"
python3 "$here/attack.py" flood "$sport" "$server"
python3 "$here/attack.py" sigterm "$sport" "$server"
