#!/usr/bin/env bash
# Measures the desktop game: time from start to the first presented frame, CPU used while the
# menu idles at 30 frames a second, and peak memory. Runs the real window under Xvfb.
#   bench/desktop_measure.sh [path/to/virus]      (default: build/default/virus)
set -euo pipefail
cd "$(dirname "$0")/.."
virus=${1:-build/default/virus}
runs=${RUNS:-7}
idle_seconds=${IDLE_SECONDS:-10}
for tool in Xvfb python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool (tools/bootstrap installs it)"; exit 1; }
done
[ -x "$virus" ] || { echo "no binary at $virus; build it first"; exit 1; }

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 900x1000x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=":$(head -1 "$work/display")"
export DISPLAY=$display
sleep 1
# A machine without a sound card: the dummy driver, as a silent desktop would run.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

now_ms() { date +%s%3N; }

# Two ways to draw: SDL's default (OpenGL; under Xvfb that is Mesa's llvmpipe, a GPU emulated
# on the CPU) and the software renderer with no OpenGL loaded at all.
configs=("default" "software")
config_env() {
  case $1 in
    default) echo "" ;;
    software) echo "SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0" ;;
  esac
}

echo "== time to the first presented frame ($runs runs, a fresh data folder each)"
for c in "${configs[@]}"; do
  times=()
  for i in $(seq "$runs"); do
    start=$(now_ms)
    env $(config_env "$c") VIRUS_REPORT_FIRST_FRAME=1 "$virus" --data-dir "$work/first_${c}_$i" \
      --frames 2 2>"$work/first.log" >/dev/null
    shown=$(sed -n 's/.*epoch_ms=\([0-9]*\).*/\1/p' "$work/first.log")
    times+=($((shown - start)))
    renderer=$(sed -n 's/.*renderer \([a-z0-9]*\).*/\1/p' "$work/first.log")
  done
  sorted=$(printf '%s\n' "${times[@]}" | sort -n | tr '\n' ' ')
  median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
  echo "$c (renderer $renderer): median ${median} ms (all: $sorted)"
done

# CPU of the game's process (all its threads) over a span, in percent of one core.
cpu_over() {  # pid seconds
  local t0 t1 s0 s1 hz
  hz=$(getconf CLK_TCK)
  t0=$(awk '{print $14 + $15}' "/proc/$1/stat"); s0=$(now_ms)
  sleep "$2"
  t1=$(awk '{print $14 + $15}' "/proc/$1/stat"); s1=$(now_ms)
  python3 -c "print(f'{100.0 * ($t1 - $t0) / $hz / (($s1 - $s0) / 1000):.2f}')"
}

echo "== CPU at 30 fps: while the first-start hint rises (every frame changes), then idle"
echo "== and peak memory (VmHWM) of the window on the menu"
for c in "${configs[@]}"; do
  env $(config_env "$c") "$virus" --data-dir "$work/idle_$c" >/dev/null 2>&1 &
  pid=$!
  sleep 1.5
  busy=$(cpu_over "$pid" 6)
  sleep 5  # the hint is gone after 290 frames
  idle=$(cpu_over "$pid" "$idle_seconds")
  peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  kill -TERM "$pid"; wait "$pid" || true
  echo "$c: animated menu ${busy} %, idle menu ${idle} % of one core; peak memory $((peak / 1024)) MB"
done

echo "== peak memory of an outbreak in the window (/usr/bin/time -v)"
printf 'frames 60\nroom room_game\nset toxic 5\nframes 10\npress o_human 30\nframes 3\nrelease\nframes 300\n' >"$work/busy.scn"
for c in "${configs[@]}"; do
  env $(config_env "$c") /usr/bin/time -v "$virus" --data-dir "$work/mem_$c" --scenario "$work/busy.scn" \
    2>"$work/time.log" >/dev/null || true
  echo "$c: $(( $(awk -F': ' '/Maximum resident/ {print $2}' "$work/time.log") / 1024 )) MB maximum resident"
done
