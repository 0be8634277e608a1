#!/usr/bin/env bash
# Records a typical outbreak segment with the game's headless runner (taps only), then measures
# the verifier: replay against the plain replay, the SQLite queue, and 4 workers on a Redis of
# its own on loopback (when redis-server is installed).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${VIRUS_BUILD:-$here/../../build/default}"
work="$(mktemp -d)"
trap 'kill ${redis_pid:-} 2>/dev/null || true; rm -rf "$work"' EXIT
"$build/virus-headless" --headless --seed 11 --data-dir "$work/saves" \
  --scenario "$here/../tests/data/taps.scn" --record "$work/segment.rec" >/dev/null
args=("$work/segment.rec")
if command -v redis-server >/dev/null; then
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  redis-server --bind 127.0.0.1 --port "$port" --save "" --appendonly no --dir "$work" >/dev/null &
  redis_pid=$!
  for _ in $(seq 50); do redis-cli -p "$port" ping >/dev/null 2>&1 && break; sleep 0.1; done
  args+=("$port")
fi
"$build/server/verify_bench" "${args[@]}"
