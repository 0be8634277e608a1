#!/usr/bin/env bash
# A board of a million rows on SQLite and on Redis: around=me for the last player, posts of new
# bests at rank 500k, and 64 clients mixing reads and posts. Loopback only, bounded in time.
#   server/load/million.sh [ROWS (default 1000000)] [SECONDS (default 5)]
# Builds nothing: build virus-board first (tools/board or cmake --build).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="${VIRUS_BOARD:-$here/../../build/default/server/virus-board}"
rows="${1:-1000000}" seconds="${2:-5}"
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in ${pids[@]+"${pids[@]}"}; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

report() {  # label, then wrk's output on stdin
  local out
  out="$(cat)"
  printf '%-44s %9s req/s   p50 %8s   p99 %8s   non-2xx %s\n' "$1" \
    "$(awk '/^Requests\/sec/ {print $2}' <<<"$out")" "$(awk '$1 == "50%" {print $2}' <<<"$out")" \
    "$(awk '$1 == "99%" {print $2}' <<<"$out")" "$(awk '/Non-2xx/ {print $5}' <<<"$out" | tr -d '\n')"
}

measure() {  # store label, server url
  local label="$1" url="$2" mid=$((rows / 2))
  wrk -t1 -c1 -d"${seconds}s" --latency -s "$here/around.lua" "$url" -- "$work/tokens" "$rows" |
    report "$label: around=me, last of $rows, 1 client"
  for c in 1 4; do
    wrk -t1 -c"$c" -d"${seconds}s" --latency -s "$here/climb.lua" "$url" -- "$work/tokens" \
      "$mid" 1000 $((rows - mid + 1)) | report "$label: new bests at rank ~$mid, $c client(s)"
  done
  wrk -t4 -c64 -d"${seconds}s" --latency -s "$here/mix.lua" "$url" -- "$work/tokens" |
    report "$label: 64 clients, reads and posts mixed"
}

start_server() {  # sets url; the rest are store options
  local port
  port="$(free_port)"
  local began=$SECONDS
  "$bin" --port "$port" --rate-address 0 --rate-player 0 --players-per-day 0 --log-level error \
    "$@" >"$work/addr" &
  pids+=($!)
  server_pid=$!
  for _ in $(seq 600); do curl -sf "http://127.0.0.1:$port/healthz" >/dev/null && break; sleep 0.1; done
  url="http://127.0.0.1:$port"
  echo "server up in $((SECONDS - began)) s"
}

echo "$rows rows, wrk ${seconds}s per run, $(nproc) cores"
python3 "$here/seed.py" sqlite "$work/board.sqlite" "$rows" "$work/tokens"
"$(dirname "$bin")/board_store_load" --sqlite "$work/board.sqlite" "$rows"
start_server --db "$work/board.sqlite"  # counts its rank blocks once, at this start
measure sqlite "$url"
kill "$server_pid"; wait "$server_pid" 2>/dev/null || true

rport="$(free_port)"
# No persistence for a benchmark's throwaway data; the server is told so.
redis-server --bind 127.0.0.1 --port "$rport" --save '' --appendonly no --dir "$work" >/dev/null &
pids+=($!)
for _ in $(seq 100); do redis-cli -p "$rport" ping >/dev/null 2>&1 && break; sleep 0.05; done
python3 "$here/seed.py" redis "$rport" "virus:" "$rows" "$work/tokens"
start_server --redis "127.0.0.1:$rport" --redis-volatile
measure redis "$url"
