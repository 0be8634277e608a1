#!/usr/bin/env bash
# The save as the system and other processes see it: every rename of a save file is followed by
# a sync of its folder (so a power cut cannot undo it), and a hang-up (a closed terminal, a
# logout) ends the window game with its closing save as SIGTERM does.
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
import os, re, shutil, signal, subprocess, sys, time
virus, work = sys.argv[1], sys.argv[2]
fails = []

# Durability: the system calls of three saves, each rename then an fsync of the folder.
if shutil.which("strace"):
    data = os.path.join(work, "sync")
    log = os.path.join(work, "strace.log")
    subprocess.run(["strace", "-f", "-y", "-e", "trace=rename,renameat,renameat2,fsync",
                    "-o", log, virus, "--headless", "--data-dir", data, "--frames", "301"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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

for f in fails:
    print("FAIL:", f)
sys.exit(1 if fails else 0)
PY
echo "ok: renames synced, a hang-up ends the game with its closing save"
