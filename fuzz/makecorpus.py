#!/usr/bin/env python3
"""Makes the seed corpora in fuzz/corpus/TARGET/ from the project's real files: the
headless transcripts (server messages and the client's own messages), the saved
game and settings files of the tests, and the job table. Run it again after those
change; files it made before are replaced, others are left alone."""
import hashlib
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
SEP, KEY, TICK = b"\xff", b"\xfe", b"\xfd"
# The keys the client target knows, in its order.
KEYS = [(32, 0), (27, 0), (13, 0), (13, 1), (38, 0), (40, 0), (37, 0), (39, 0), (80, 0), (80, 1), (83, 0), (83, 1)]


def unescape(t):
    out, i = bytearray(), 0
    while i < len(t):
        if t[i] == "\\" and i + 1 < len(t):
            n = t[i + 1]
            out += {"r": b"\r", "n": b"\n"}.get(n, n.encode())
            i += 2
        else:
            out += t[i].encode()
            i += 1
    return bytes(out)


def put(target, name, data):
    d = os.path.join(CORPUS, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def read(rel):
    with open(os.path.join(ROOT, rel), "rb") as f:
        return f.read()


def scripts():
    d = os.path.join(ROOT, "tests", "scripts")
    return sorted(f for f in os.listdir(d) if f.startswith("online-"))


def client_receive():
    for f in scripts():
        if not f.endswith(".script"):
            continue
        pieces = []
        for line in read("tests/scripts/" + f).decode().splitlines():
            word, _, rest = line.partition(" ")
            if word == "net":
                pieces.append(unescape(rest))
            elif word == "key":
                code, mask = (int(x) for x in rest.split()[:2])
                if (code, mask) in KEYS:
                    pieces.append(KEY + bytes([KEYS.index((code, mask))]))
            elif word == "tick":
                n = int(rest or 1)
                pieces.append(TICK + bytes([max(0, min(39, n - 1))]))
        put("client_receive", f.replace(".script", ""), SEP.join(pieces))
        # Each message alone as well, so every handler has a short seed.
        for p in pieces:
            if p.startswith(b"*"):
                put("client_receive", "msg-" + hashlib.sha1(p).hexdigest()[:12], p)


def server_world():
    for f in scripts():
        if not f.endswith(".expected"):
            continue
        sent = [unescape(l[5:]) for l in read("tests/scripts/" + f).decode().splitlines() if l.startswith("send ")]
        if sent:
            put("server_world", f.replace(".expected", ""), SEP.join(sent))
    # The rest of what a client sends, as the client writes it.
    more = [
        b"*TT*Collect sticks\r3\r4\r1\r\n", b"*EAT*APPLE\r2\r\n", b"*PAF*1\r2\r3\r\n\n", b"*SYNC*Homestead\r\n",
        b"*TRAVEL*Homestead\r\n", b"*PLIST*\n", b"*PROT*\n", b"*WHOO*\n", b"*REPORT*3\r\n", b"*T*4\r\n", b".\n",
        b"*SETUP*Anna\r1\r2\r3\r\n", b"*MSGS*\n", b"*ITEMS2*\n", b"*TASKS2*\n",
        # Chat: the channel, emotes, whispers to the other player, the society commands.
        b"*SAY*1\rhello all\r\n", b"*SAY*1\r/E waves\r\n", b"*SAY*1\r/W bobx hi there\r\n",
        b"*SAY*1\r/R bobx yes\r\n", b"*SAY*1\r/friend bobx\r\n", b"*SAY*1\r/clan create Reds\r\n",
        b"*SAY*1\r/clan invite bobx\r\n", b"*SAY*1\r/team invite bobx\r\n", b"*SAY*1\r/CW clan line\r\n",
        b"*SAY*1\r/who\r\n", b"*SAY*1\r/help\r\n",
    ]
    for m in more:
        put("server_world", "msg-" + hashlib.sha1(m).hexdigest()[:12], m)
    put("server_world", "play-and-wait", SEP.join(more[:4] + [TICK + b"\x10"] + more[4:]))
    put("server_world", "new-session", SEP.join([b"\xfc", b"*T2IN*2.7c\ralice\r0\r0\r0\rgood\r\n",
                                                 b"*SETUP*Anna\r1\r2\r3\r\n", more[4]]))


def saves():
    put("saves", "farm.game", read("tests/scripts/jobmenus/farm.game"))


def progress():
    d = os.path.join(ROOT, "tests", "scripts")
    for f in sorted(os.listdir(d)):
        if f.endswith(".ini") or f.endswith(".progress"):
            put("progress", f, read("tests/scripts/" + f))
    put("progress", "volumes.ini", b"sounds=80\r\nvoice=55\r\n")


def language():
    put("language", "pirate.txt", b"Pirate\r\nMain menu\r\nThe ship's bridge\r\nGame saved.\r\nLog written.\r\n")
    put("language", "german.txt", "Deutsch\nsticks\nStöcke\nCollect\nSammle\n\n5\nfünf\n".encode())


def joblang():
    text = read("game/jobdata.cpp").decode()
    rows = re.findall(r'\{"[^"]*",\s*"(?:[^"\\]|\\.)*",\s*"([^"]*)",\s*"([^"]*)"', text)
    seen = set()
    for req, gives in rows:
        data = (req + "\n" + gives).encode()
        if data in seen:
            continue
        seen.add(data)
        put("joblang", "job-" + hashlib.sha1(data).hexdigest()[:12], data)
    if not rows:
        sys.exit("no jobs found in game/jobdata.cpp")


def service():
    host = b"Host: localhost:8720\r\nUser-Agent: curl/7.88.1\r\nAccept: */*\r\n"
    reqs = [
        b"GET /zovazeduro/tidewrack2.txt HTTP/1.1\r\n" + host + b"\r\n",
        b"GET /ssl/gamein2.php?user=anna&pass=secret HTTP/1.1\r\n" + host + b"\r\n",
        b"GET /zovazedurophp/ip.php HTTP/1.1\r\n" + host + b"Cookie: twlogin=abc\r\n\r\n",
        b"GET / HTTP/1.1\r\n" + host + b"\r\n",
        b"GET /ssl/gamein2.php?user=an%6Ea&pass=se+cret%21 HTTP/1.1\r\nHost: [::1]:8720\r\n\r\n",
    ]
    for i, r in enumerate(reqs):
        put("service", "request-%d" % i, r)
    put("service", "login-then-lookup", SEP.join([reqs[1], reqs[2], reqs[2]]))


for make in (client_receive, server_world, saves, progress, language, joblang, service):
    make()
