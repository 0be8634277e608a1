#!/usr/bin/env python3
"""What an attacker's handful of clients do to a running server, measured from outside:
  attack.py slow PORT          probe latency (p50/p99 of 200 probes) with 64 slow clients held
  attack.py flood PORT PID     RSS growth after 8 parallel 28 MB header floods
  attack.py sigterm PORT PID   seconds from SIGTERM to exit with 64 slow clients held"""
import os
import signal
import socket
import sys
import threading
import time

PORT = int(sys.argv[2])


def slow_clients(n=64):
    held = []
    for _ in range(n):
        s = socket.create_connection(("127.0.0.1", PORT))
        s.sendall(b"GET /v1/boards/kills/top HTTP/1.1\r\nX-Slow: ")
        held.append(s)
    stop = threading.Event()

    def drip():
        while not stop.wait(1.0):
            for s in held:
                try:
                    s.sendall(b"x")
                except OSError:
                    pass
    threading.Thread(target=drip, daemon=True).start()
    return held, stop


def probe():
    began = time.perf_counter()
    with socket.create_connection(("127.0.0.1", PORT), timeout=10) as s:
        s.sendall(b"GET /healthz HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n")
        while s.recv(4096):
            pass
    return time.perf_counter() - began


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def flood():
    try:
        with socket.create_connection(("127.0.0.1", PORT), timeout=10) as s:
            s.sendall(b"GET /healthz HTTP/1.1\r\nHost: t\r\n")
            chunk = b"X-Pad: abcdefghijklmnopqrstuvw\r\n" * 32768  # 1 MB
            for _ in range(28):
                s.sendall(chunk)
            s.recv(4096)
    except OSError:
        pass  # refused and closed mid-send: that is the point


kind = sys.argv[1]
if kind == "slow":
    held, stop = slow_clients()
    times = sorted(probe() for _ in range(200))
    stop.set()
    print(f"probe with 64 slow clients held: p50 {times[100] * 1000:.2f} ms, "
          f"p99 {times[197] * 1000:.2f} ms, max {times[-1] * 1000:.2f} ms")
elif kind == "flood":
    pid = int(sys.argv[3])
    before = rss_kb(pid)
    threads = [threading.Thread(target=flood) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    after = rss_kb(pid)
    print(f"RSS before {before / 1024:.1f} MB, after 8 x 28 MB header floods "
          f"{after / 1024:.1f} MB: growth {(after - before) / 1024:.1f} MB; "
          f"probe after: {probe() * 1000:.2f} ms")
elif kind == "sigterm":
    pid = int(sys.argv[3])
    held, stop = slow_clients()
    began = time.perf_counter()
    os.kill(pid, signal.SIGTERM)
    while os.path.exists(f"/proc/{pid}") and time.perf_counter() - began < 30:
        try:
            with open(f"/proc/{pid}/stat") as f:
                if f.read().split()[2] == "Z":
                    break
        except OSError:
            break
        time.sleep(0.005)
    print(f"SIGTERM with 64 slow clients held: exited after {time.perf_counter() - began:.3f} s")
    stop.set()
