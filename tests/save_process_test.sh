#!/usr/bin/env bash
# The save as the system and other processes see it: every rename of a save file is followed by
# a sync of its folder (so a power cut cannot undo it); a hang-up (a closed terminal, a logout)
# ends the window game with its closing save as SIGTERM does; a second copy of the game on the
# same folder never saves over the first (it plays without saving, waits, or takes over and the
# first stops), and copies starting while one saves make none of its saves fail.
# Arguments: $1 the virus binary, $2 the tests folder.
set -euo pipefail
virus=$1
if ! command -v python3 >/dev/null 2>&1; then
  echo "SKIP: python3 is not installed (tools/bootstrap installs it)"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$virus" "$work" <<'PY'
import json, os, re, shutil, signal, subprocess, sys, time
virus, work = sys.argv[1], sys.argv[2]
fails = []

# Durability: the system calls of three saves, each rename then an fsync of the folder.
if shutil.which("strace"):
    data = os.path.join(work, "sync")
    log = os.path.join(work, "strace.log")
    # The leak checker of a sanitizer build cannot run under ptrace.
    traced = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
    subprocess.run(["strace", "-f", "-y", "-e", "trace=rename,renameat,renameat2,fsync",
                    "-o", log, virus, "--headless", "--data-dir", data, "--frames", "301"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=traced)
    calls = [l for l in open(log) if "rename" in l or "fsync(" in l]
    renames = 0
    for i, line in enumerate(calls):
        if "rename" not in line or data not in line or "= 0" not in line:
            continue
        renames += 1
        after = calls[i + 1] if i + 1 < len(calls) else ""
        if not re.search(r"fsync\(\d+<" + re.escape(os.path.realpath(data)) + r">\) = 0", after):
            fails.append(f"a rename is not followed by a sync of the folder: {line.strip()} / {after.strip()}")
    if renames < 3:
        fails.append(f"{renames} renames seen in three saves")
else:
    print("note: strace is not installed (tools/bootstrap installs it); durability not checked")

# SIGHUP: the window game (offscreen, played, not scripted) ends as it does on SIGTERM.
env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
for sig in (signal.SIGTERM, signal.SIGHUP):
    data = os.path.join(work, f"window_{sig.name}")
    rec = os.path.join(work, f"{sig.name}.scn")
    p = subprocess.Popen([virus, "--data-dir", data, "--record", rec], env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline = time.time() + 20
    while not os.path.exists(os.path.join(data, "save.ini")) and time.time() < deadline:
        time.sleep(0.05)
    time.sleep(0.3)
    p.send_signal(sig)
    try:
        _, err = p.communicate(timeout=20)
    except subprocess.TimeoutExpired:
        p.kill()
        _, err = p.communicate()
    if p.returncode != 0:
        fails.append(f"{sig.name}: the game ended with status {p.returncode}: {err.decode()[-300:]}")
    elif not os.path.exists(rec):
        fails.append(f"{sig.name}: the game ended without its closing steps (no recording)")

# Two copies on one folder. Copy A plays in a loop, saving every 150 frames (a few hundred a
# second headless); B starts once A holds the folder.
def scenario(name, lines):
    path = os.path.join(work, name)
    open(path, "w").write("\n".join(lines) + "\n")
    return path

def saves(dump):
    ev = [e for e in json.load(open(dump))["events"] if e["type"] == "save"]
    return ev, [e for e in ev if e.get("ok", True) is False]

def dialogs(dump):
    return [e["text"] for e in json.load(open(dump))["events"] if e["type"] == "dialog"]

def value(folder, key):
    m = re.search(r"^global\." + key + r"=(\S+)$", open(os.path.join(folder, "save.ini")).read(), re.M)
    return m and m.group(1)

def start_a(folder, count):
    a_scn = scenario("a.scn", ["set kill 111"] + ["frames 150"] * count)
    dump = os.path.join(work, os.path.basename(folder) + ".a.json")
    p = subprocess.Popen([virus, "--headless", "--data-dir", folder, "--scenario", a_scn, "--dump", dump],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not os.path.exists(os.path.join(folder, "save.ini")) and p.poll() is None:
        time.sleep(0.01)
    return p, dump

b_scn = scenario("b.scn", ["set lvl 77", "frames 450"])
def run_b(folder, *args):
    dump = os.path.join(work, os.path.basename(folder) + ".b.json")
    r = subprocess.run([virus, "--headless", "--data-dir", folder, "--scenario", b_scn, "--dump", dump, *args],
                       capture_output=True, text=True, timeout=60)
    return r, dump

# Without saving (the default where nobody can be asked): B says so and writes nothing.
folder = os.path.join(work, "two_nosave")
a, a_dump = start_a(folder, 3000)
b, b_dump = run_b(folder)
alive = a.poll() is None
a.kill(); a.wait()
if not alive:
    fails.append("no-save: copy A ended before B was done; the check did not run")
if "another copy of the game is using" not in b.stderr:
    fails.append(f"no-save: B did not say the folder is in use: {b.stderr!r}")
if not any("without saving" in t for t in dialogs(b_dump)):
    fails.append(f"no-save: B's player was not told: {dialogs(b_dump)}")
ev, failed = saves(b_dump)
if len(failed) != len(ev):
    fails.append(f"no-save: B reported {len(ev) - len(failed)} saves done")
if value(folder, "lvl") != "10" or value(folder, "kill") != "111":
    fails.append(f"no-save: B saved over A (lvl {value(folder, 'lvl')}, kill {value(folder, 'kill')})")

# Take-over: B saves from A's last save on; A is told and saves no more.
folder = os.path.join(work, "two_takeover")
a, a_dump = start_a(folder, 3000)
b, b_dump = run_b(folder, "--when-held", "take-over")
a.wait(timeout=120)
ev, failed = saves(b_dump)
if failed or b.returncode != 0:
    fails.append(f"take-over: B's saves failed: {failed[:2]} {b.stderr!r}")
if not any("took over this save" in t for t in dialogs(a_dump)):
    fails.append(f"take-over: A was not told: {dialogs(a_dump)}")
if value(folder, "lvl") != "77" or value(folder, "kill") != "111":
    fails.append(f"take-over: the save after both is lvl {value(folder, 'lvl')}, kill {value(folder, 'kill')}")

# Wait: B starts when A has ended, from A's last save.
folder = os.path.join(work, "two_wait")
a, a_dump = start_a(folder, 300)
b, b_dump = run_b(folder, "--when-held", "wait")
a_ended = a.poll() is not None
a.wait()
state = json.load(open(b_dump))["state"]
if not a_ended or state.get("kill") != 111 or saves(b_dump)[1]:
    fails.append(f"wait: B did not wait for A and go on from its save (kill {state.get('kill')})")

# Copies starting while one saves: the starting ones touch none of its files.
folder = os.path.join(work, "starting")
a, a_dump = start_a(folder, 1500)
starts = 0
while a.poll() is None:
    subprocess.run([virus, "--headless", "--data-dir", folder, "--frames", "0"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    starts += 1
a.wait()
ev, failed = saves(a_dump)
if failed:
    fails.append(f"{len(failed)} of {len(ev)} saves failed while {starts} copies started: {failed[0]}")
print(f"{starts} copies started while one saved {len(ev)} times")

for f in fails:
    print("FAIL:", f)
sys.exit(1 if fails else 0)
PY
echo "ok: renames synced, a hang-up saves, a second copy never saves over the first"
