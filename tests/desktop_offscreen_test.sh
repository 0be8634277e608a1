#!/usr/bin/env bash
# The desktop backend without a display (SDL's offscreen driver): the screen scenarios write
# their screenshots and dialog pictures, and a run in the window dumps exactly what the same
# run dumps headless. Arguments: $1 the virus binary, $2 the tests folder.
set -euo pipefail
virus=$1
tests=$2
if ! command -v python3 >/dev/null 2>&1; then
  echo "SKIP: python3 is not installed (tools/bootstrap installs it)"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy

mkdir -p "$work/shots"
for name in screens_all screens_dialogs; do
  sed "s#/tmp/#$work/shots/#g" "$tests/scenarios/$name.scn" >"$work/$name.scn"
  grep -v '^screenshot' "$work/$name.scn" >"$work/${name}_headless.scn"
  VIRUS_DIALOG_SHOTS="$work/shots" "$virus" --data-dir "$work/window_$name" \
    --scenario "$work/$name.scn" --dump "$work/$name.window.json"
  "$virus" --headless --data-dir "$work/headless_$name" --scenario "$work/${name}_headless.scn" \
    --dump "$work/$name.headless.json"
done

python3 - "$work" <<'PY'
import glob, json, os, struct, sys, zlib
work = sys.argv[1]
fails = []
shots = sorted(glob.glob(os.path.join(work, "shots", "*.png")))
screens = [s for s in shots if os.path.basename(s).startswith("screens_")]
dialogs = [s for s in shots if os.path.basename(s).startswith("dialog_")]
if len(screens) < 24:
    fails.append(f"{len(screens)} screenshots of screens, expected 24")
if not any("_message" in d for d in dialogs) or not any("_yes_no" in d for d in dialogs) \
        or not any("_integer" in d for d in dialogs) or not any("_leaderboard" in d for d in dialogs):
    fails.append(f"not every dialog was drawn: {[os.path.basename(d) for d in dialogs]}")
for path in screens:
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fails.append(f"{path} is no PNG"); continue
    w, h = struct.unpack(">II", data[16:24])
    if (w, h) != (600, 800):
        fails.append(f"{os.path.basename(path)} is {w}x{h}")
    # A screen of one flat colour compresses to almost nothing.
    if len(data) < 8000:
        fails.append(f"{os.path.basename(path)} looks empty ({len(data)} bytes)")
for name in ("screens_all", "screens_dialogs"):
    a = json.load(open(os.path.join(work, name + ".window.json")))
    b = json.load(open(os.path.join(work, name + ".headless.json")))
    for key in b:
        if a.get(key) != b[key]:
            fails.append(f"{name}: the window's dump differs from the headless one in '{key}'")
for f in fails:
    print("FAIL:", f)
sys.exit(1 if fails else 0)
PY
# --frame-times writes one duration a frame.
printf 'frames 25\n' >"$work/short.scn"
"$virus" --data-dir "$work/times" --scenario "$work/short.scn" --frame-times "$work/times.txt"
python3 - "$work/times.txt" <<'PY'
import sys
t = [float(l) for l in open(sys.argv[1])]
if len(t) != 25 or min(t) <= 0:
    print(f"FAIL: --frame-times wrote {len(t)} lines, expected 25 positive durations"); sys.exit(1)
PY
echo "ok: screenshots written, window dumps match headless ones, frame times written"
