#!/usr/bin/env bash
# The real window under Xvfb: start it, click through menu and country screen into an outbreak
# with xdotool, close it, and check the screens by the state dump written at exit. What the
# player did is recorded too, and replayed headless it must reach the same game state.
# Arguments: $1 the virus binary, $2 the tests folder.
set -euo pipefail
virus=$1

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (tools/bootstrap installs it)"
    exit 0
  fi
done
command -v python3 >/dev/null || { echo "FAIL: python3 reads the dumps (tools/bootstrap installs it)"; exit 1; }

work=$(mktemp -d)
xvfb_pid=
game_pid=
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and tells which (no race with other servers starting).
Xvfb -displayfd 3 -screen 0 900x1000x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
display=":$(head -1 "$work/display")"
export DISPLAY=$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

# Where the controls stand: asked of the headless game, so the test follows the layouts.
position() {  # room kind -> "x y" of its first instance, or nothing
  printf 'room %s\nframes 2\n' "$1" >"$work/probe.scn"
  "$virus" --headless --data-dir "$work/probe" --scenario "$work/probe.scn" --dump "$work/probe.json"
  python3 - "$work/probe.json" "$2" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
for i in d["instances"]:
    if i["kind"] == sys.argv[2]:
        print(round(i["x"]), round(i["y"])); break
PY
}
menu_play=$(position room_menu o_play)
console=$(position room_menu o_code)
county_state=$(position room_county o_state_3)
county_play=$(position room_county o_play)
human=$(position room_game o_human)

# Under the sanitizers: the X11 session's system libraries (D-Bus, the OpenGL driver) keep
# allocations to the end that the leak checker would report; memory errors are still caught.
# This X server has no session bus. Without an address D-Bus forks a helper to launch one while
# SDL's video starts, beside the game's loading threads; the sanitizer's allocator does not
# survive a fork taken while another thread allocates, and the child hangs. An address that
# leads nowhere makes D-Bus give up at once instead, as without a bus it does anyway.
DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-unix:path=$work/no-bus}" \
  LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}detect_leaks=0" SDL_AUDIODRIVER=dummy \
  VIRUS_REPORT_FIRST_FRAME=1 "$virus" --seed 5 --data-dir "$work/data" --dump "$work/window.json" \
  --record "$work/recorded.scn" 2>"$work/game.log" &
game_pid=$!
wid=
for _ in $(seq 100); do
  wid=$(xdotool search --name '^Virus$' 2>/dev/null | head -1 || true)
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || { echo "FAIL: no window appeared"; cat "$work/game.log"; exit 1; }
read -r ww wh < <(xdotool getwindowgeometry "$wid" | awk '/Geometry/ {split($2, g, "x"); print g[1], g[2]}')
[ "$ww" = 600 ] && [ "$wh" = 800 ] || { echo "FAIL: window is ${ww}x${wh}, not 600x800"; exit 1; }

click() {  # x y in the game's logical pixels (the window is 600 x 800)
  xdotool mousemove --window "$wid" "$1" "$2"
  sleep 0.1
  xdotool mousedown 1
  sleep 0.2
  xdotool mouseup 1
}

for _ in $(seq 100); do grep -q "first frame presented" "$work/game.log" && break; sleep 0.1; done
sleep 1  # the controls' click guards open after their delay
expected=room_menu
show_fps=
if [ -n "$console" ]; then
  # The console's prompt, answered from the keyboard: 901 shows the frame rate.
  click $console; sleep 0.5
  xdotool type --delay 60 "901"; sleep 0.2
  xdotool key Return; sleep 0.6
  # Again with the on-screen keypad, as a touch would: 1000 switches the effects off.
  # Keypad centres in the window (the prompt is one line): 1 at (180, 325), 0 at (300, 523),
  # OK at (390, 601).
  click $console; sleep 0.5
  click 180 325; click 300 523; click 300 523; click 300 523
  click 390 601; sleep 0.6
  show_fps=1
fi
if [ -n "$menu_play" ]; then
  click $menu_play; sleep 0.8
  expected=room_county
  if [ -n "$county_state" ] && [ -n "$county_play" ]; then
    click $county_state; sleep 0.6
    click $county_play; sleep 1.0
    expected=room_game
    [ -n "$human" ] && { click $human; sleep 0.5; }
  fi
else
  echo "note: the menu has no Play button yet; checking the window start and a click only"
  click 300 400; sleep 0.5
fi

# SIGTERM reaches SDL as a quit, the same path as closing the window.
kill -TERM "$game_pid"
status=0
wait "$game_pid" || status=$?
game_pid=
[ "$status" = 0 ] || { echo "FAIL: the game ended with status $status"; cat "$work/game.log"; exit 1; }

"$virus" --headless --data-dir "$work/replay" --scenario "$work/recorded.scn" --dump "$work/replay.json"

python3 - "$work/window.json" "$work/replay.json" "$expected" "$show_fps" <<'PY'
import json, sys
window, replay, expected = (json.load(open(sys.argv[1])), json.load(open(sys.argv[2])), sys.argv[3])
fails = []
if sys.argv[4]:
    asked = [e for e in window["events"] if e["type"] == "dialog" and e["dialog"] == "integer"]
    if not asked or asked[0]["answer"] != "901":
        fails.append(f"the console prompt was not answered 901 from the keyboard: {asked}")
    if window["state"].get("show_fps") != 1:
        fails.append("the console code 901 did not switch the frame rate on")
    if len(asked) < 2 or asked[1]["answer"] != "1000" or window["state"].get("effects") != 0:
        fails.append(f"the keypad did not answer 1000 (effects off): {asked[1:2]}")
if window["room"] != expected:
    fails.append(f"window ended on {window['room']}, expected {expected}")
rooms = [e["name"] for e in window["events"] if e["type"] == "room"]
order = ["room_menu", "room_county", "room_game"]
want = order[: order.index(expected) + 1]
if rooms[: len(want)] != want:
    fails.append(f"screens visited {rooms}, expected to start with {want}")
if not any(e["type"] == "end" for e in window["events"]):
    fails.append("closing the window did not end the game")
if window["frame"] < 30:
    fails.append(f"only {window['frame']} frames ran")
if window["state"] != replay["state"]:
    diff = {k: (v, replay["state"].get(k)) for k, v in window["state"].items() if replay["state"].get(k) != v}
    fails.append(f"the recorded run replays to another state: {diff}")
if replay["frame"] != window["frame"] or replay["room"] != window["room"]:
    fails.append(f"replay ends at frame {replay['frame']} on {replay['room']}, "
                 f"the window at {window['frame']} on {window['room']}")
for f in fails:
    print("FAIL:", f)
if fails:
    sys.exit(1)
print(f"ok: window reached {expected} in {window['frame']} frames; replay matches")
PY
