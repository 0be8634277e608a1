#!/usr/bin/env python3
"""The server as a process: SIGTERM with slow clients held, the refusal of a Redis that keeps
nothing, limits shared by four processes on one port and one Redis, the operator's commands.
Loopback only; every process started here is stopped here."""
import http.client
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

BINARY = sys.argv[1]
FAILURES = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        FAILURES.append(what)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def call(port, method, path, body=None, token=None):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
    headers = {"Authorization": "Bearer " + token} if token else {}
    conn.request(method, path, json.dumps(body) if body is not None else None, headers)
    res = conn.getresponse()
    data = res.read()
    conn.close()
    return res.status, json.loads(data) if data else None


def start(args, log=None):
    proc = subprocess.Popen([BINARY, "--port", "0", *args], stdout=subprocess.PIPE,
                            stderr=log or subprocess.DEVNULL, text=True)
    line = proc.stdout.readline().strip()
    return proc, (int(line.rsplit(":", 1)[1]) if line.startswith("http://") else None)


class Redis:
    def __init__(self, folder, persistent):
        self.port = free_port()
        keep = ["--appendonly", "yes"] if persistent else ["--appendonly", "no"]
        self.proc = subprocess.Popen(
            ["redis-server", "--bind", "127.0.0.1", "--port", str(self.port), "--save", "",
             *keep, "--dir", folder], stdout=subprocess.DEVNULL)
        for _ in range(100):
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
                    return
            except OSError:
                time.sleep(0.05)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


def sigterm_with_slow_clients(folder):
    proc, port = start(["--db", os.path.join(folder, "b.sqlite"), "--log-level", "error",
                        "--shutdown-grace", "1"])
    slow = []
    for _ in range(64):
        s = socket.create_connection(("127.0.0.1", port))
        s.sendall(b"GET /v1/boards/kills/top HTTP/1.1\r\nX: ")
        slow.append(s)
    idle = socket.create_connection(("127.0.0.1", port))
    idle.sendall(b"GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n")
    idle.recv(4096)
    status, _ = call(port, "GET", "/v1/boards/kills/top")
    check(status == 200, "answered with 64 slow clients held")
    began = time.time()
    proc.send_signal(signal.SIGTERM)
    try:
        code = proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        code = None
    check(code == 0, f"SIGTERM with slow clients held ends the server ({time.time() - began:.2f} s)")
    for s in slow + [idle]:
        s.close()


def volatile_redis_refused(folder):
    redis = Redis(folder, persistent=False)
    try:
        log = tempfile.TemporaryFile(mode="w+")
        proc, port = start(["--redis", f"127.0.0.1:{redis.port}"], log)
        code = proc.wait(timeout=10)
        log.seek(0)
        check(port is None and code == 1 and "--redis-volatile" in log.read(),
              "a Redis without persistence is refused, naming --redis-volatile")
        proc, port = start(["--redis", f"127.0.0.1:{redis.port}", "--redis-volatile"])
        check(port is not None and call(port, "GET", "/readyz")[0] == 200,
              "--redis-volatile starts on it")
        proc.terminate()
        proc.wait(timeout=10)
    finally:
        redis.stop()


def four_processes_share_limits(folder):
    redis = Redis(folder, persistent=True)
    procs = []
    try:
        # The first takes a free port and says which; the others join it there.
        port, logs = 0, []
        for _ in range(4):
            log = tempfile.TemporaryFile(mode="w+")
            proc = subprocess.Popen(
                [BINARY, "--port", str(port), "--reuse-port", "--redis",
                 f"127.0.0.1:{redis.port}", "--players-per-day", "10", "--rate-address", "0"],
                stdout=subprocess.PIPE, stderr=log, text=True)
            line = proc.stdout.readline().strip()
            procs.append(proc)
            logs.append(log)
            if not line.startswith("http://"):
                check(False, f"a server joins the port: {line!r}")
                return
            port = int(line.rsplit(":", 1)[1])
        statuses = [call(port, "POST", "/v1/players")[0] for _ in range(40)]
        check(statuses.count(201) == 10 and statuses.count(429) == 30,
              f"4 processes made {statuses.count(201)} of 40 players from one address (limit 10)")
        served = 0
        for log in logs:
            log.seek(0)
            served += '"player_created"' in log.read()
        check(served >= 2, f"the creations were spread over {served} processes")

        # The operator's view of the same store. Refusals reach it every few seconds and at a
        # server's stop.
        for p in procs:
            p.terminate()
            p.wait(timeout=10)
        procs = []
        out = subprocess.run([BINARY, "--redis", f"127.0.0.1:{redis.port}", "offenders"],
                             capture_output=True, text=True, timeout=20)
        row = [l.split() for l in out.stdout.splitlines() if l.startswith("127.0.0.1")]
        check(out.returncode == 0 and row and row[0][1:] == ["30", "10"],
              f"offenders lists 127.0.0.1 with 30 refusals and 10 players: {row}")
    finally:
        for p in procs:
            p.terminate()
            p.wait(timeout=10)
        redis.stop()


def operator_removes(folder):
    db = os.path.join(folder, "ops.sqlite")
    proc, port = start(["--db", db, "--log-level", "error"])
    try:
        _, a = call(port, "POST", "/v1/players")
        _, b = call(port, "POST", "/v1/players")
        for p, score in ((a, 5), (b, 9)):
            for board in ("kills", "honor"):
                call(port, "POST", f"/v1/boards/{board}/scores",
                     {"player_id": p["player_id"], "score": score}, p["token"])

        def admin(*args):
            r = subprocess.run([BINARY, "--db", db, *args], capture_output=True, text=True,
                               timeout=20)
            # What an operator's command said, where it did not do what it was asked.
            if r.returncode != 0:
                print(f"     {' '.join(args)}: exit {r.returncode}: {r.stdout.strip()} {r.stderr.strip()[-2000:]}")
            return r.returncode

        check(admin("remove-row", "kills", b["player_id"]) == 0, "remove-row")
        check(admin("remove-row", "kills", b["player_id"]) == 1, "remove-row of no row fails")
        _, top = call(port, "GET", "/v1/boards/kills/top")
        check([r["tag"] for r in top["rows"]] == [a["tag"]], "the row is gone, the other ranks 1")
        check(admin("remove-player", a["player_id"]) == 0, "remove-player")
        status, body = call(port, "POST", "/v1/boards/honor/scores",
                            {"player_id": a["player_id"], "score": 6}, a["token"])
        check(status == 401 and body["error"] == "unknown_player", "a removed player is unknown")
        backup = os.path.join(folder, "copy.sqlite")
        check(admin("backup", backup) == 0 and os.path.getsize(backup) > 0, "backup")
    finally:
        proc.terminate()
        proc.wait(timeout=10)


def main():
    folder = tempfile.mkdtemp(prefix="virus-board-process-")
    try:
        sigterm_with_slow_clients(folder)
        operator_removes(folder)
        if shutil.which("redis-server"):
            volatile_redis_refused(folder)
            four_processes_share_limits(folder)
        else:
            print("redis-server is not installed: the Redis cases are skipped")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    sys.exit(1 if FAILURES else 0)


main()
