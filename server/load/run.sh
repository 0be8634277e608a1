#!/usr/bin/env bash
# Load test on loopback only, bounded in time: posts and reads a second with their p99 latency,
# for SQLite, for Redis with one server and for Redis with four servers sharing one port.
#   server/load/run.sh [SECONDS (default 5)] [CONNECTIONS (default 32)] [PLAYERS (default 500)]
# Builds nothing: run tools/board or tools/test once first.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="${VIRUS_BOARD:-$here/../../build/default/server/virus-board}"
seconds="${1:-5}" conns="${2:-32}" players="${3:-500}"
work="$(mktemp -d)"
pids=()
server_pids=()
cleanup() {
  for p in ${pids[@]+"${pids[@]}"}; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Starts N servers on one port with the given store; sets url to their address.
start_servers() {
  local n="$1" port
  shift
  port="$(free_port)"
  local threads=$((conns / n))
  for _ in $(seq "$n"); do
    "$bin" --port "$port" --reuse-port --threads "$threads" --rate-address 0 --rate-player 0 \
      --players-per-day 0 --log-level error "$@" >"$work/addr" &
    pids+=($!)
    server_pids+=($!)
  done
  for _ in $(seq 100); do curl -sf "http://127.0.0.1:$port/healthz" >/dev/null && break; sleep 0.05; done
  url="http://127.0.0.1:$port"
}

seed_players() {
  local url="$1"
  : >"$work/players"
  for i in $(seq "$players"); do
    curl -sf -X POST "$url/v1/players" -d "{\"name_id\":$((i % 38 + 1))}" |
      python3 -c 'import json,sys; d=json.load(sys.stdin); print(d["player_id"], d["token"])' \
        >>"$work/players"
  done
}

measure() {
  local label="$1" url="$2" kind
  for kind in post read; do
    out="$(wrk -t4 -c"$conns" -d"${seconds}s" --latency -s "$here/$kind.lua" "$url" -- "$work/players")"
    rps="$(awk '/^Requests\/sec/ {print $2}' <<<"$out")"
    p99="$(awk '$1 == "99%" {print $2}' <<<"$out")"
    bad="$(awk '/Non-2xx/ {print $5}' <<<"$out")"
    printf '%-22s %-5s %10s req/s   p99 %8s   non-2xx %s\n' "$label" "$kind" "$rps" "$p99" "${bad:-0}"
  done
}

stop_servers() {  # the board servers; Redis stays until the end
  for p in "${server_pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  server_pids=()
}

echo "wrk -t4 -c$conns -d${seconds}s per run, $players seeded players, $(nproc) cores"
start_servers 1 --db "$work/board.sqlite"
seed_players "$url"
measure "sqlite, 1 server" "$url"
stop_servers

rport="$(free_port)"
redis-server --bind 127.0.0.1 --port "$rport" --save '' --appendonly no --dir "$work" >/dev/null &
redis_pid=$!
pids+=("$redis_pid")
for _ in $(seq 100); do redis-cli -p "$rport" ping >/dev/null 2>&1 && break; sleep 0.05; done
for n in 1 4; do
  redis-cli -p "$rport" flushall >/dev/null
  start_servers "$n" --redis "127.0.0.1:$rport" --redis-volatile  # a benchmark's throwaway data
  seed_players "$url"
  measure "redis, $n server(s)" "$url"
  stop_servers
done
