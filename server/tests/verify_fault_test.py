#!/usr/bin/env python3
"""kill -9 of a verifier worker while a stream of segments waits, on SQLite and on Redis.

A front that only queues (--verifiers 0) acknowledges every segment; a worker-only process
starts verifying and is killed with SIGKILL; a second worker takes over, claiming what the first
held once its lease runs out. Every segment must end verified exactly once, in each player's
order, and each player's verified totals must be those of the game's own run: nothing lost,
nothing applied twice (a segment applied twice or out of order would break its player's chain
of states, and the next one would be refused as stale).

usage: verify_fault_test.py VIRUS_BOARD VIRUS_HEADLESS SCENARIO
"""
import json
import os
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.request

BOARD, HEADLESS, SCENARIO = sys.argv[1:4]
PLAYERS, SEGMENTS = 4, 3


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def call(port, method, path, body=None, token=None):
    data = json.dumps(body).encode() if body is not None else None
    req = urllib.request.Request(f"http://127.0.0.1:{port}{path}", data=data, method=method)
    req.add_header("Content-Type", "application/json")
    if token:
        req.add_header("Authorization", "Bearer " + token)
    try:
        with urllib.request.urlopen(req, timeout=10) as r:
            return r.status, json.loads(r.read() or b"{}")
    except urllib.error.HTTPError as e:
        return e.code, json.loads(e.read() or b"{}")


def wait(what, predicate, seconds=60):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return
        time.sleep(0.01)
    sys.exit(f"verify fault test: timed out waiting for {what}")


def start(args, log):
    return subprocess.Popen([BOARD, "--rate-address", "0", "--rate-player", "0",
                             "--players-per-day", "0", "--log-level", "info", *args],
                            stdout=subprocess.PIPE, stderr=log, text=True)


def run(store_args, backdate, folder):
    folder = os.path.join(folder, store_args[0].strip("-"))
    os.makedirs(folder)
    front_log = open(os.path.join(folder, "front.log"), "w")
    front = start(["--port", "0", "--verifiers", "0", *store_args], front_log)
    line = front.stdout.readline().strip()
    if not line.startswith("http://127.0.0.1:"):
        sys.exit(f"verify fault test: the front did not start ({line!r})")
    port = int(line.rsplit(":", 1)[1])
    try:
        players = []
        for n in range(PLAYERS):
            status, me = call(port, "POST", "/v1/players")
            assert status == 201, me
            status, session = call(port, "POST", "/v1/play/sessions", {}, me["token"])
            assert status == 201, session
            backdate(me["player_id"], session["session_id"])
            saves = os.path.join(folder, f"saves{n}")
            last = None
            segments = []
            for i in range(SEGMENTS):
                rec, dump = os.path.join(saves, f"{i}.rec"), os.path.join(saves, f"{i}.json")
                subprocess.run([HEADLESS, "--headless", "--seed", str(session["seed"] + i),
                                "--data-dir", saves, "--scenario", SCENARIO, "--record", rec,
                                "--dump", dump], check=True, stdout=subprocess.DEVNULL)
                last = json.load(open(dump))
                segments.append({"index": i, "recording": open(rec).read(),
                                 "frames": last["frame"], "wall_ms": last["frame"] * 1000 // 30,
                                 "paused_ms": 0})
            players.append((me, session, segments, last))
        # The whole stream is acknowledged before any worker runs.
        for me, session, segments, _ in players:
            for seg in segments:
                status, ack = call(port, "POST",
                                   f"/v1/play/sessions/{session['session_id']}/segments", seg,
                                   me["token"])
                assert status == 202 and ack["status"] == "received", (status, ack)

        def statuses():
            out = []
            for me, session, segments, _ in players:
                for i in range(len(segments)):
                    _, st = call(port, "GET",
                                 f"/v1/play/sessions/{session['session_id']}/segments/{i}",
                                 None, me["token"])
                    out.append(st["status"])
            return out

        logs = [os.path.join(folder, "worker1.log"), os.path.join(folder, "worker2.log")]
        first = start(["--worker-only", "--verifiers", "1", "--verify-lease", "1", *store_args],
                      open(logs[0], "w"))
        try:
            wait("the first worker's first segment", lambda: "verified" in statuses())
        except SystemExit:
            sys.stderr.write(open(logs[0]).read()[-2000:])
            raise
        first.send_signal(signal.SIGKILL)
        first.wait()
        done_by_first = statuses().count("verified")
        second = start(["--worker-only", "--verifiers", "2", "--verify-lease", "1", *store_args],
                       open(logs[1], "w"))
        try:
            wait("every segment", lambda: "received" not in statuses())
        finally:
            second.send_signal(signal.SIGTERM)
            second.wait(timeout=10)
        final = statuses()
        assert final == ["verified"] * len(final), final
        applied = {}
        for path in logs:
            for text in open(path):
                event = json.loads(text)
                if event.get("event") in ("segment_verified", "segment_refused"):
                    applied[event["segment"]] = applied.get(event["segment"], 0) + 1
        assert all(n == 1 for n in applied.values()), applied
        for me, session, segments, last in players:
            status, progress = call(port, "GET", "/v1/play/progress", None, me["token"])
            assert status == 200 and progress["waiting"] == 0, progress
            want = {"kills": last["state"]["kill"], "honor": last["state"]["honor"],
                    "achievements": last["state"]["achivement"]}
            assert progress["totals"] == want, (progress["totals"], want)
        print(f"{store_args[0].strip('-')}: {len(final)} segments, {done_by_first} verified before the "
              f"kill, the rest after it, each once")
    finally:
        front.send_signal(signal.SIGTERM)
        front.wait(timeout=10)


def main():
    folder = tempfile.mkdtemp(prefix="virus-verify-fault-")
    try:
        db = os.path.join(folder, "b.sqlite")

        def backdate_sqlite(player, session):
            with sqlite3.connect(db) as c:
                c.execute("UPDATE verify_sessions SET issued_ms = issued_ms - 3600000 "
                          "WHERE id = ?", (session,))

        run(["--db", db], backdate_sqlite, folder)

        if shutil.which("redis-server"):
            rport = free_port()
            redis = subprocess.Popen(["redis-server", "--bind", "127.0.0.1", "--port", str(rport),
                                      "--save", "", "--appendonly", "yes", "--dir", folder],
                                     stdout=subprocess.DEVNULL)
            try:
                wait("redis", lambda: subprocess.run(
                    ["redis-cli", "-p", str(rport), "ping"], capture_output=True).returncode == 0,
                    10)

                def backdate_redis(player, session):
                    subprocess.run(["redis-cli", "-p", str(rport), "HINCRBY",
                                    f"virus:vsession:{{{player}}}:{session}", "issued_ms",
                                    "-3600000"], check=True, stdout=subprocess.DEVNULL)

                run(["--redis", f"127.0.0.1:{rport}"], backdate_redis, folder)
            finally:
                redis.terminate()
                redis.wait(timeout=10)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


main()
