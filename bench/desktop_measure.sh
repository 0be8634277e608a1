#!/usr/bin/env bash
# Measures the desktop game against a bare SDL window (bench/bare_window.cpp: a cleared
# 600 x 800 frame presented 30 times a second) side by side in one run under Xvfb, and prints
# the ratios: CPU during an outbreak, CPU on the idle menu, exec to the first presented frame
# and peak memory. It also reports the worst frame of a minute-long outbreak's play beside its
# 99th percentile (the game's --frame-times): a frame that rasterises an image shows there.
#   bench/desktop_measure.sh [path/to/virus] [path/to/bare_window]
#   (defaults: build/default/virus, build/default/bench/bare_window)
set -euo pipefail
cd "$(dirname "$0")/.."
virus=$(realpath "${1:-build/default/virus}")
bare=$(realpath "${2:-build/default/bench/bare_window}")
runs=${RUNS:-7}
for tool in Xvfb python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool (tools/bootstrap installs it)"; exit 1; }
done
[ -x "$virus" ] || { echo "no game at $virus; build it first"; exit 1; }
[ -x "$bare" ] || { echo "no bare window at $bare; build it first"; exit 1; }

work=$(mktemp -d)
xvfb_pid=
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 900x1000x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"
sleep 1
# A machine without a sound card: the dummy driver, as a silent desktop would run.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

now_ms() { date +%s%3N; }
# CPU of a process (all its threads) over a span, in percent of one core.
cpu_over() {  # pid seconds
  local t0 t1 s0 s1 hz
  hz=$(getconf CLK_TCK)
  t0=$(awk '{print $14 + $15}' "/proc/$1/stat"); s0=$(now_ms)
  sleep "$2"
  t1=$(awk '{print $14 + $15}' "/proc/$1/stat"); s1=$(now_ms)
  python3 -c "print(f'{100.0 * ($t1 - $t0) / $hz / (($s1 - $s0) / 1000):.2f}')"
}
peak_mb() { awk '/VmHWM/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
stop() { kill -TERM "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

echo "== exec to the first presented frame, median of $runs runs each (a fresh data folder each)"
# A pause before each start: a program started right after another has closed its window waits
# on the X server tearing that one down (seen as 15 to 20 ms on whichever runs second).
game_first=(); bare_first=()
for i in $(seq "$runs"); do
  sleep 0.4
  start=$(now_ms)
  VIRUS_REPORT_FIRST_FRAME=1 "$virus" --data-dir "$work/first_$i" --frames 2 2>"$work/first.log" >/dev/null
  game_first+=($(( $(sed -n 's/.*epoch_ms=\([0-9]*\).*/\1/p' "$work/first.log") - start )))
  renderer=$(sed -n 's/.*renderer \([a-z0-9]*\).*/\1/p' "$work/first.log")
  sleep 0.4
  start=$(now_ms)
  VIRUS_REPORT_FIRST_FRAME=1 "$bare" --frames 2 2>"$work/first.log" >/dev/null
  bare_first+=($(( $(sed -n 's/.*epoch_ms=\([0-9]*\).*/\1/p' "$work/first.log") - start )))
done
gf=$(median "${game_first[@]}"); bf=$(median "${bare_first[@]}")
echo "game (renderer $renderer): $gf ms (all: ${game_first[*]}); bare: $bf ms (all: ${bare_first[*]})"

echo "== the bare window: CPU and peak memory over 12 s"
"$bare" >/dev/null 2>&1 &
bare_pid=$!; pids+=("$bare_pid")
sleep 2
bare_cpu=$(cpu_over "$bare_pid" 10)
bare_peak=$(peak_mb "$bare_pid")
stop "$bare_pid"
echo "bare: ${bare_cpu} % of one core, peak ${bare_peak} MB"

echo "== an outbreak in the window (bench/desktop_outbreak.scn): CPU over 10 s early on (the turned"
echo "   copies of the blobs still being made) and 10 s later, peak memory after 27 s"
frame_times=
if "$virus" --help 2>/dev/null | grep -q -- --frame-times; then
  frame_times="$work/frames.txt"
fi
start=$(now_ms)
"$virus" --data-dir "$work/outbreak" --scenario bench/desktop_outbreak.scn \
  ${frame_times:+--frame-times "$frame_times"} >/dev/null 2>&1 &
game_pid=$!; pids+=("$game_pid")
sleep 4
early_cpu=$(cpu_over "$game_pid" 10)
sleep 2
outbreak_cpu=$(cpu_over "$game_pid" 10)
sleep 1
game_peak=$(peak_mb "$game_pid")
if [ -n "$frame_times" ]; then
  echo "   (and the whole minute of it for --frame-times)"
  wait "$game_pid" || true
else
  stop "$game_pid"
fi
echo "game: ${early_cpu} % of one core early in the outbreak, ${outbreak_cpu} % later; peak ${game_peak} MB"

echo "== the idle menu after the first-start hint (the hint is gone after 290 frames)"
"$virus" --data-dir "$work/idle" >/dev/null 2>&1 &
idle_pid=$!; pids+=("$idle_pid")
sleep 12
idle_cpu=$(cpu_over "$idle_pid" 8)
stop "$idle_pid"
echo "game: ${idle_cpu} % of one core on the idle menu"

echo
python3 - "$early_cpu" "$outbreak_cpu" "$idle_cpu" "$gf" "$game_peak" "$bare_cpu" "$bf" "$bare_peak" <<'PY'
import sys
ec, oc, ic, gf, gp, bc, bf, bp = map(float, sys.argv[1:])
rows = [("CPU, outbreak in the window, 4-14 s", ec, bc, "%", 4),
        ("CPU, outbreak in the window, 16-26 s", oc, bc, "%", 4),
        ("CPU on the idle menu after the hint", ic, bc, "%", None),
        ("exec to first presented frame", gf, bf, "ms", 1.5),
        ("peak memory, 27 s of menu and outbreak", gp, bp, "MB", 3)]
print(f"| {'figure':40} | {'the game':>10} | {'bare SDL':>10} | {'ratio':>7} | aim |")
print(f"|{'-' * 42}|{'-' * 12}|{'-' * 12}|{'-' * 9}|-----|")
for name, g, b, unit, aim in rows:
    ratio = g / b if b > 0 else float("inf")
    verdict = "" if aim is None else ("< %gx %s" % (aim, "met" if ratio < aim else "NOT met"))
    print(f"| {name:40} | {g:7.1f} {unit:2} | {b:7.1f} {unit:2} | {ratio:6.2f}x | {verdict} |")
PY
if [ -n "$frame_times" ] && [ -s "$frame_times" ]; then
  # The scenario's first 3 frames are the menu and the frame that opens the outbreak (its ground
  # and first screen rasterised); play is every frame after them, the first corpses among them.
  python3 - "$frame_times" <<'PY'
import sys
t = [float(l) for l in open(sys.argv[1]) if l.strip()]
opening, play = t[:3], t[3:]
s = sorted(play)
worst = max(range(len(play)), key=lambda i: play[i])
p99 = s[max(0, int(len(s) * 0.99) - 1)]
print(f"outbreak, {len(play)} frames of play: worst {play[worst]:.2f} ms (frame {worst + 4}), "
      f"99th percentile {p99:.2f} ms, median {s[len(s) // 2]:.2f} ms, worst/p99 {play[worst] / p99:.1f}x; "
      f"frames over 2x the p99: {sum(1 for x in play if x > 2 * p99)}; opening frames {', '.join(f'{x:.1f}' for x in opening)} ms")
PY
fi
