#!/usr/bin/env python3
"""Writes a board of N players straight into a store, as the server itself would have, so a
million rows take seconds rather than a million requests. Player i has the kills score N - i
(rank i + 1). Writes "id token" lines for the wrk scripts.
  seed.py sqlite FILE N TOKENS      (the server counts its rank blocks at its next start)
  seed.py redis PORT PREFIX N TOKENS"""
import hashlib
import sqlite3
import subprocess
import sys


def player(i):
    pid = "p" + str(i).zfill(21)
    token = "t" + str(i).zfill(42)
    return pid, token, hashlib.blake2b(token.encode(), digest_size=32).digest()


def seed_sqlite(path, n, tokens):
    db = sqlite3.connect(path)
    db.executescript(
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE IF NOT EXISTS players (id TEXT PRIMARY KEY, token_hash BLOB NOT NULL UNIQUE,"
        " tag TEXT NOT NULL, name_id INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS scores (board TEXT NOT NULL, player_id TEXT NOT NULL"
        " REFERENCES players(id), score INTEGER NOT NULL, seq INTEGER NOT NULL,"
        " PRIMARY KEY (board, player_id));"
        "CREATE TABLE IF NOT EXISTS counter (id INTEGER PRIMARY KEY CHECK (id = 1),"
        " seq INTEGER NOT NULL);")
    with db:
        db.executemany("INSERT INTO players VALUES (?, ?, 'SEED', ?)",
                       ((pid, h, i % 38 + 1) for i, (pid, _, h) in
                        ((i, player(i)) for i in range(n))))
        db.executemany("INSERT INTO scores VALUES ('kills', ?, ?, ?)",
                       ((player(i)[0], n - i, i + 1) for i in range(n)))
        db.execute("INSERT OR REPLACE INTO counter VALUES (1, ?)", (n,))
    db.execute("CREATE INDEX IF NOT EXISTS scores_order ON scores (board, score DESC, seq ASC)")
    db.close()
    write_tokens(n, tokens)


def resp(*args):
    out = [b"*%d\r\n" % len(args)]
    for a in args:
        a = a if isinstance(a, bytes) else str(a).encode()
        out.append(b"$%d\r\n%s\r\n" % (len(a), a))
    return b"".join(out)


def seed_redis(port, prefix, n, tokens):
    pipe = subprocess.Popen(["redis-cli", "-p", str(port), "--pipe"], stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL)
    boards = prefix + "{boards}:"
    for i in range(n):
        pid, _, h = player(i)
        name = i % 38 + 1
        member = "%016d:%s" % (9007199254740992 - (i + 1), pid)
        pipe.stdin.write(
            resp("HSET", prefix + "player:" + pid, "token", h.hex(), "name", name, "tag", "SEED")
            + resp("SET", prefix + "token:" + h.hex(), pid)
            + resp("ZADD", boards + "board:kills", n - i, member)
            + resp("HSET", boards + "member:kills", pid, member)
            + resp("HSET", boards + "names", pid, "%d:SEED" % name))
    pipe.stdin.write(resp("SET", boards + "seq", n))
    pipe.stdin.close()
    pipe.wait()
    write_tokens(n, tokens)


def write_tokens(n, path):
    with open(path, "w") as f:
        for i in range(n):
            pid, token, _ = player(i)
            f.write(f"{pid} {token}\n")


if sys.argv[1] == "sqlite":
    seed_sqlite(sys.argv[2], int(sys.argv[3]), sys.argv[4])
else:
    seed_redis(int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), sys.argv[5])
