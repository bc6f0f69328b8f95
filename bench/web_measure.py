#!/usr/bin/python3
"""Measures the game in a browser, served by the real server on loopback, in headless
Chromium (Debian's chromium, chromium-driver and python3-selenium):

  - the bytes the page fetched before the game waited for its first key, and before the
    first text it spoke ("Main menu.", once the title is skipped);
  - the time from the page's start to the game waiting, and to "Main menu." with the
    title skipped at once;
  - key to live-region update (from the key event's time stamp to the text in the
    region), over arrow keys on the plot, which each speak;
  - key to sound start, where the browser reports its output latency;
  - the CPU of the browser (every Chromium process) at rest in the main menu.

  bench/web_measure.py [BUILD] [WEBDIR]   defaults: build, build-web/play

Talks only to 127.0.0.1 and stops by itself.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

build = sys.argv[1] if len(sys.argv) > 1 else "build"
webdir = sys.argv[2] if len(sys.argv) > 2 else "build-web/play"


def percentile(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(round(p / 100 * (len(v) - 1))))] if v else float("nan")


def waituntil(d, expression, seconds, why):
    """Polls the page every 5 ms until `expression` is true; ends the run after `seconds`."""
    end = time.time() + seconds
    while not d.execute_script("return " + expression):
        if time.time() > end:
            raise SystemExit(why)
        time.sleep(0.005)


def fetched(d, before):
    """The bytes the page received, over the wire, in responses complete before `before` (ms)."""
    return d.execute_script(
        "const t = " + before + "; return performance.getEntriesByType('navigation')"
        ".concat(performance.getEntriesByType('resource')).filter(e => e.responseEnd <= t)"
        ".reduce((n, e) => n + (e.transferSize || e.encodedBodySize || 0), 0)")


def startserver(data):
    p = subprocess.Popen([os.path.join(build, "server", "tidewrack-server"), "--data", data, "--host", "127.0.0.1",
                          "--service-port", "0", "--game-port", "0", "--quick-hash", "--web", webdir],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = p.stdout.readline()
    port = int(line.split("service 127.0.0.1:")[1].split()[0])
    return p, port


def cputicks(root):
    """utime + stime in clock ticks of `root` and every process below it, by Chromium's
    process type (--type=renderer, gpu-process, utility for the audio service, and
    "browser" for the rest)."""
    children = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(pid))
        except OSError:
            continue
    ticks = {}
    todo = [root]
    while todo:
        pid = todo.pop()
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                args = f.read().replace(b"\0", b" ").split()
            kind = "browser"
            for a in args:
                if a.startswith(b"--type="):
                    kind = a[7:].decode()
                if a.startswith(b"--utility-sub-type="):
                    kind = a[19:].decode()
            ticks[kind] = ticks.get(kind, 0) + int(fields[11]) + int(fields[12])
            if kind == "renderer":
                # The tab's own threads: its main thread (the game and the page) and
                # the audio rendering thread that mixes WebAudio.
                for tid in os.listdir(f"/proc/{pid}/task"):
                    with open(f"/proc/{pid}/task/{tid}/stat") as f:
                        raw = f.read()
                    name = raw[raw.index("(") + 1:raw.rindex(")")]
                    tf = raw.rsplit(")", 1)[1].split()
                    key = "tab thread " + name
                    ticks[key] = ticks.get(key, 0) + int(tf[11]) + int(tf[12])
        except OSError:
            pass
        todo.extend(children.get(pid, []))
    return ticks


def main():
    data = tempfile.mkdtemp(prefix="tw-webmeasure-")
    profile = tempfile.mkdtemp(prefix="tw-webmeasure-chromium-")
    server, port = startserver(data)
    o = webdriver.ChromeOptions()
    o.binary_location = "/usr/bin/chromium"
    for a in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
              "--disable-background-networking", "--disable-component-update", "--disable-sync",
              "--autoplay-policy=no-user-gesture-required", "--user-data-dir=" + profile]:
        o.add_argument(a)
    service = Service("/usr/bin/chromedriver")
    d = webdriver.Chrome(service=service, options=o)
    try:
        d.get(f"http://127.0.0.1:{port}/play/?seed=1")
        waituntil(d, "typeof TW !== 'undefined' && TW.idle()", 30, "the game did not start")
        ready = d.execute_script("return performance.now()")
        bytes_ready = fetched(d, "Infinity")

        def key(code, vk, k):
            d.execute_cdp_cmd("Input.dispatchKeyEvent", {"type": "keyDown", "key": k, "code": code,
                                                         "windowsVirtualKeyCode": vk})
            d.execute_cdp_cmd("Input.dispatchKeyEvent", {"type": "keyUp", "key": k, "code": code,
                                                         "windowsVirtualKeyCode": vk})

        key("Space", 32, " ")
        waituntil(d, "TW.stats.firstspeech > 0", 10, "the game said nothing after the first key")
        first = d.execute_script("return TW.stats.firstspeech")
        bytes_first = fetched(d, "TW.stats.firstspeech")
        print(f"page start to the game waiting for its first key: {ready:.0f} ms, {bytes_ready} bytes fetched")
        parts = d.execute_script(
            "const t = TW.stats.firstspeech; return performance.getEntriesByType('resource')"
            ".filter(e => e.responseEnd <= t).map(e => e.name.replace(/^.*\\/play\\//, '') + ' ' + e.transferSize)")
        print("  fetched before 'Main menu.': " + ", ".join(parts))
        print(f"page start to 'Main menu.' (title skipped as soon as it could be): {first:.0f} ms, "
              f"{bytes_first} bytes fetched before it")

        # At rest in the main menu: nothing but the music and the one-second clock.
        time.sleep(3)
        pid = service.process.pid
        hz = os.sysconf("SC_CLK_TCK")
        c0, w0 = cputicks(pid), time.time()
        time.sleep(20)
        c1, w1 = cputicks(pid), time.time()
        share = {k: 100 * (c1[k] - c0.get(k, 0)) / hz / (w1 - w0) for k in c1}
        procs = {k: v for k, v in share.items() if not k.startswith("tab thread ")}
        threads = {k[11:]: v for k, v in share.items() if k.startswith("tab thread ") and v > 0}
        print(f"Chromium at rest in the main menu (every process, music playing): "
              f"{sum(procs.values()):.2f} % of a core over {w1 - w0:.0f} s; by process: " +
              ", ".join(f"{k} {v:.2f} %" for k, v in sorted(procs.items(), key=lambda kv: -kv[1]) if v > 0) +
              "; the tab's threads: " +
              ", ".join(f"{k} {v:.2f} %" for k, v in sorted(threads.items(), key=lambda kv: -kv[1])))

        # A new game, then arrow keys on the plot: each says the tile.
        for vk, code, k in [(40, "ArrowDown", "ArrowDown")] * 2 + [(13, "Enter", "Enter")] + \
                [(40, "ArrowDown", "ArrowDown"), (13, "Enter", "Enter")] * 4 + [(32, "Space", " ")]:
            key(code, vk, k)
            time.sleep(0.4)
        time.sleep(1)
        d.execute_script("TW.stats.speech.length = 0; TW.stats.sounds.length = 0;")
        moves = [(39, "ArrowRight", "ArrowRight")] * 9 + [(37, "ArrowLeft", "ArrowLeft")] * 9
        for i in range(6):
            for vk, code, k in moves:
                key(code, vk, k)
                time.sleep(0.12)
        speech = d.execute_script("return TW.stats.speech")
        sounds = d.execute_script("return TW.stats.sounds")
        latency = d.execute_script("return TW.audiolatency()")
        print(f"key to live-region text: n={len(speech)} p50 {percentile(speech, 50):.2f} ms, "
              f"p95 {percentile(speech, 95):.2f} ms, max {max(speech) if speech else float('nan'):.2f} ms")
        print(f"key to sound start (the start call plus the browser's reported output latency "
              f"{latency}): n={len(sounds)} p50 {percentile(sounds, 50):.2f} ms, p95 {percentile(sounds, 95):.2f} ms")
    finally:
        d.quit()
        server.terminate()
        server.wait()
        shutil.rmtree(data, ignore_errors=True)
        shutil.rmtree(profile, ignore_errors=True)


main()
