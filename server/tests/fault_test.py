#!/usr/bin/env python3
"""Kills the score server with SIGKILL in the middle of a stream of posts, restarts it, and
checks that every answered post is still there and that no board is damaged. With Redis the
Redis server is killed the same way (it runs with an fsync'd append-only file)."""
import http.client
import json
import os
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

BOARDS = ("kills", "honor", "achievements")
MAXIMA = {"kills": 10**9, "honor": 10**9, "achievements": 40}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, what, seconds=10):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return
        time.sleep(0.05)
    sys.exit(f"fault test: timed out waiting for {what}")


class Server:
    def __init__(self, binary, store_args):
        self.proc = subprocess.Popen(
            [binary, "--port", "0", "--rate-address", "0", "--rate-player", "0",
             "--players-per-day", "0",
             "--log-level", "warn", *store_args],
            stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().strip()
        if not line.startswith("http://127.0.0.1:"):
            sys.exit(f"fault test: server did not start ({line!r})")
        self.port = int(line.rsplit(":", 1)[1])

    def kill9(self):
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


def call(port, method, path, body=None, token=None):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = "Bearer " + token
    conn.request(method, path, json.dumps(body) if body is not None else None, headers)
    res = conn.getresponse()
    data = json.loads(res.read() or b"null")
    conn.close()
    return res.status, data


ANSWERED = []  # one entry per answered post; list.append is atomic under the GIL


def stream_posts(port, players, acked, attempted, stop):
    """Each thread owns some players and posts rising scores for them until the server dies."""
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
    step = 0
    while not stop.is_set():
        step += 1
        for p in players:
            for board in BOARDS:
                score = min(step, MAXIMA[board])
                attempted[(p["player_id"], board)] = score
                try:
                    conn.request("POST", f"/v1/boards/{board}/scores",
                                 json.dumps({"player_id": p["player_id"], "score": score}),
                                 {"Authorization": "Bearer " + p["token"],
                                  "Content-Type": "application/json"})
                    res = conn.getresponse()
                    body = res.read()
                except (OSError, http.client.HTTPException):
                    return
                if res.status == 200:
                    acked[(p["player_id"], board)] = json.loads(body)["best"]
                    ANSWERED.append(1)


def check(port, players, acked, attempted):
    for board in BOARDS:
        status, top = call(port, "GET", f"/v1/boards/{board}/top?limit=100")
        assert status == 200, (board, status, top)
        rows = top["rows"]
        assert [r["rank"] for r in rows] == list(range(1, len(rows) + 1)), rows
        scores = [r["score"] for r in rows]
        assert scores == sorted(scores, reverse=True), f"{board} is out of order"
    missing = 0
    for p in players:
        for board in BOARDS:
            key = (p["player_id"], board)
            status, mine = call(port, "GET", f"/v1/boards/{board}?around=me&limit=1",
                                token=p["token"])
            assert status == 200, (status, mine)
            me = [r for r in mine["rows"] if r["me"]]
            have = me[0]["score"] if me else None
            if key in acked and (have is None or have < acked[key]):
                missing += 1
                print(f"lost: {board} {p['player_id']} acked {acked[key]} has {have}")
            if have is not None:
                assert have <= attempted.get(key, 0), "a score nobody posted"
    return missing


def run(binary, name, store_args, redis=None):
    server = Server(binary, store_args)
    players = [call(server.port, "POST", "/v1/players", {"name_id": i % 38 + 1})[1]
               for i in range(24)]
    acked, attempted, stop = {}, {}, threading.Event()
    threads = [threading.Thread(target=stream_posts,
                                args=(server.port, players[i::4], acked, attempted, stop))
               for i in range(4)]
    for t in threads:
        t.start()
    ANSWERED.clear()
    wait_for(lambda: len(acked) >= len(players) * 3 and len(ANSWERED) > 3000,
             "posts to be answered")
    server.kill9()
    if redis:
        redis.kill9()
        redis.start()
    stop.set()
    for t in threads:
        t.join()
    answered = len(ANSWERED)
    server = Server(binary, store_args)
    try:
        missing = check(server.port, players, acked, attempted)
    finally:
        server.stop()
    print(f"{name}: SIGKILL after {answered} answered posts ({len(players)} players, 3 boards, "
          f"4 streams); after restart {missing} answered scores missing, boards in order")
    return missing


class Redis:
    def __init__(self, folder):
        self.folder, self.port, self.proc = folder, free_port(), None
        self.start()

    def start(self):
        self.proc = subprocess.Popen(
            ["redis-server", "--bind", "127.0.0.1", "--port", str(self.port), "--save", "",
             "--appendonly", "yes", "--appendfsync", "always", "--dir", self.folder],
            stdout=subprocess.DEVNULL)

        def up():
            try:
                with socket.create_connection(("127.0.0.1", self.port), 0.2) as s:
                    s.sendall(b"PING\r\n")
                    return s.recv(16).startswith(b"+PONG")
            except OSError:
                return False
        wait_for(up, "redis-server")

    def kill9(self):
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


def main():
    binary = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="virus-board-fault-")
    try:
        db = os.path.join(folder, "board.sqlite")
        lost = run(binary, "sqlite", ["--db", db])
        with sqlite3.connect(db) as c:
            result = c.execute("PRAGMA integrity_check").fetchone()[0]
        print(f"sqlite integrity_check: {result}")
        assert result == "ok"
        if shutil.which("redis-server"):
            redis = Redis(folder)
            try:
                lost += run(binary, "redis", ["--redis", f"127.0.0.1:{redis.port}"], redis)
            finally:
                redis.stop()
        else:
            print("redis-server is not installed: the Redis half is skipped")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    sys.exit(1 if lost else 0)


if __name__ == "__main__":
    main()
