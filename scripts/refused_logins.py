#!/usr/bin/env python3
"""Memory of refused log-ins, measured from outside.

Starts tidewrack-server on loopback (its own data folder, free ports, the per-address
limits on loopback too), makes one account, and sends COUNT log-ins with wrong
passwords from 127.0.0.1 — each a fresh name, so that every table keyed by name or
address could grow — a few connections at a time. Prints the answers by kind and the
server's resident memory (VmRSS) before and after. Loopback only, bounded in count
and time (it gives up after 300 s), and the server is stopped at the end.

    scripts/refused_logins.py build/server/tidewrack-server [COUNT] [--spread] [-- SERVER OPTIONS]

--spread sends each log-in from another loopback address (127.1.0.1, 127.1.0.2, ...), as
many machines would; --same-name guesses the one account's password each time.
"""
import os
import select
import socket
import subprocess
import sys
import tempfile
import time
import collections


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def main():
    args = sys.argv[1:]
    extra = []
    if "--" in args:
        extra = args[args.index("--") + 1:]
        args = args[:args.index("--")]
    binary = args[0]
    spread = "--spread" in args
    samename = "--same-name" in args
    args = [a for a in args if a not in ("--spread", "--same-name")]
    count = int(args[1]) if len(args) > 1 else 24000
    deadline = time.monotonic() + 300
    with tempfile.TemporaryDirectory() as data:
        store = extra[extra.index("--database"):][:2] if "--database" in extra else []
        subprocess.run([binary, "adduser", "alice", "--data", data, "--quick-hash"] + store, input=b"apple pie\n",
                       check=True, stderr=subprocess.DEVNULL)
        log = open(os.path.join(data, "server.log"), "wb")
        server = subprocess.Popen([binary, "--data", data, "--host", "127.0.0.1", "--service-port", "0",
                                   "--game-port", "0", "--quick-hash", "--limit-loopback"] + extra,
                                  stdout=subprocess.PIPE, stderr=log)
        try:
            line = server.stdout.readline().decode()
            port = int(line.split()[2].rsplit(":", 1)[1])
            time.sleep(0.5)
            before = rss_kib(server.pid)
            answers = collections.Counter()
            sent = 0
            open_socks = {}
            width = 16
            while (sent < count or open_socks) and time.monotonic() < deadline:
                while sent < count and len(open_socks) < width:
                    source = ("127.1.%d.%d" % (sent // 250, sent % 250 + 1), 0) if spread else None
                    s = socket.create_connection(("127.0.0.1", port), source_address=source)
                    req = f"GET /ssl/gamein2.php?user={'alice' if samename else 'guess%d' % sent}&pass=wrong{sent} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                    s.sendall(req.encode())
                    open_socks[s] = b""
                    sent += 1
                ready, _, _ = select.select(list(open_socks), [], [], 1.0)
                for s in ready:
                    try:
                        b = s.recv(4096)
                    except OSError:
                        b = b""
                    if b:
                        open_socks[s] += b
                        continue
                    whole = open_socks.pop(s)
                    s.close()
                    body = whole.split(b"\r\n\r\n", 1)[1] if b"\r\n\r\n" in whole else b"(none)"
                    answers[body.split(b"\r\n")[0].decode(errors="replace")] += 1
            time.sleep(0.5)
            after = rss_kib(server.pid)
            print(f"log-ins sent: {sent}; answers: {dict(answers)}")
            print(f"server VmRSS before: {before} KiB, after: {after} KiB, grew {after - before} KiB")
        finally:
            server.terminate()
            try:
                server.wait(20)
            except subprocess.TimeoutExpired:
                server.kill()


if __name__ == "__main__":
    main()
