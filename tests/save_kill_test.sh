#!/usr/bin/env bash
# The game saving in a loop, killed with SIGKILL at random moments a few hundred times. After
# each kill save.ini and its backup are whole records that the game saved (never a mix or a torn
# file), the save's kill count one the game wrote; the next start removes the temporary files a kill left behind.
# Arguments: $1 the virus binary, $2 the tests folder.
set -euo pipefail
virus=$1
if ! command -v python3 >/dev/null 2>&1; then
  echo "SKIP: python3 is not installed (tools/bootstrap installs it)"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$virus" "$work" "${KILLS:-300}" <<'PY'
import os, random, re, signal, subprocess, sys, time
virus, work, kills = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = os.path.join(work, "data")
random.seed(12345)

def record(text):
    """(lines without the kill value, kill value) of a whole record, or None."""
    lines = text.split("\n")
    keys = [l for l in lines if l.startswith("global.")]
    if len(keys) != 82 or not text.endswith("\n; end\n"):
        return None
    kill = [l for l in keys if l.startswith("global.kill=")]
    if len(kill) != 1:
        return None
    return re.sub(r"global\.kill=\d+\n", "global.kill=K\n", text), int(kill[0].split("=")[1])

# The record every saved state shares once kill is masked: a clean run's own save.
subprocess.run([virus, "--headless", "--data-dir", os.path.join(work, "ref"), "--frames", "1"],
               check=True)
reference = record(open(os.path.join(work, "ref", "save.ini")).read())[0]

# Before any run saved, the state on disk is the first start's: no kills.
fails, leftovers, last, seen = [], 0, 0, False
for run in range(kills):
    # Every save of this run holds a kill count of its own: run * 1000 + the save's number.
    scenario = os.path.join(work, "loop.scn")
    with open(scenario, "w") as f:
        for k in range(1, 1000):
            f.write(f"set kill {run * 1000 + k}\nframes 150\n")
    p = subprocess.Popen([virus, "--headless", "--data-dir", data, "--scenario", scenario],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(random.uniform(0.0, 0.06))
    p.send_signal(signal.SIGKILL)
    p.wait()
    path = os.path.join(data, "save.ini")
    if not os.path.exists(path):
        if seen:
            fails.append(f"kill {run}: save.ini is gone")
        continue
    got = record(open(path).read())
    if got is None or got[0] != reference:
        fails.append(f"kill {run}: save.ini is not a whole record")
        continue
    kill = got[1]
    backup = os.path.join(data, "save.ini.bak")
    if os.path.exists(backup) and (record(open(backup).read()) or ("",))[0] != reference:
        fails.append(f"kill {run}: save.ini.bak is not a whole record")
    # The state saved last before the kill: unchanged (killed before the first save of this run,
    # or at the start's own save of what it read) or one this run saved.
    if not (kill == last or run * 1000 < kill < run * 1000 + 1000):
        fails.append(f"kill {run}: kill count {kill} was never saved (last {last})")
    last, seen = kill, True
    leftovers += sum(1 for n in os.listdir(data) if n.startswith("save.ini.tmp-"))

subprocess.run([virus, "--headless", "--data-dir", data, "--frames", "0"], check=True)
left = [n for n in os.listdir(data) if n not in ("save.ini", "save.ini.bak")]
if left:
    fails.append(f"files left after a clean start: {left}")
for f in fails[:20]:
    print("FAIL:", f)
print(f"{kills} kills, {leftovers} temporary files seen after kills, {len(fails)} failures")
sys.exit(1 if fails else 0)
PY
