#!/usr/bin/env python3
"""The browser's site measured in Debian's headless Chromium, side by side with js-dos (npm's
js-dos and emulators packages) idling at its DOS prompt in the same Chromium:

- transfer: every file each page fetches (the reader: its whole site), gzipped (-9) one by
  one, summed;
- first frame: the page's first contentful paint after navigation, and the program's first
  frame after the first key;
- key to painted frame: from a key's keydown to the first animation frame after the program
  painted its answer (the menu turning), over many keys;
- the fades: each step of a fade is painted; the whole fade's time over its steps' nominal
  10 ms each;
- at rest: the CPU time of each browser's processes (all of them, /proc/<pid>/stat) over wall
  time, the reader on its menu with its music, js-dos at its prompt, sampled in the same rounds.

Nothing leaves 127.0.0.1: both browsers resolve no other name (tests/web/cdp.py). js-dos is taken from the npm
registry once into --jsdos-cache (npm pack); without npm, or with --no-jsdos, its figures are
left out. Prints one JSON object.

Usage: web_bench.py --site build/web/site [--jsdos-cache DIR] [--seconds 8] [--rounds 3]
"""

import argparse
import gzip
import json
import os
import shutil
import statistics
import subprocess
import sys
import tarfile
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import cdp  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
OFFLINE = ["--autoplay-policy=no-user-gesture-required"]
JSDOS_PACKAGES = ("js-dos@8.4.1", "emulators@8.4.2")
JSDOS_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>js-dos</title>
<link rel="icon" href="data:,"><link rel="stylesheet" href="js-dos.css"></head>
<body style="margin:0;background:#000"><div id="dos" style="width:100vw;height:100vh"></div>
<script src="js-dos.js"></script>
<script>Dos(document.getElementById("dos"), {dosboxConf: "[autoexec]\\necho ready\\n",
  pathPrefix: "emulators/", backend: "dosbox", autoStart: true, kiosk: true, noCloud: true,
  noNetworking: true});</script></body></html>
"""

# Painted frames, with the time and the DAC's sum, and keydowns, as the page sees them.
WATCH = """
window.vexlorBench = {paints: [], keys: []};
document.addEventListener('keydown', (e) => vexlorBench.keys.push(e.timeStamp), true);
document.addEventListener('vexlor-painted', () => {
  const m = vexlor.program;
  let sum = 0;
  const at = m._vexlor_dac_entries();
  for (let i = 0; i < 64 * 3; ++i) sum += m.HEAPU8[at + i];
  const now = performance.now();
  const entry = {t: now, sum, frame: null};
  vexlorBench.paints.push(entry);
  requestAnimationFrame((frameTime) => { entry.frame = performance.now(); });
});
"""


def prepare_jsdos(cache):
    site = os.path.join(cache, "site")
    if os.path.exists(os.path.join(site, "index.html")):
        return site
    npm = shutil.which("npm")
    if npm is None:
        return None
    os.makedirs(cache, exist_ok=True)
    subprocess.run([npm, "pack", "--silent", *JSDOS_PACKAGES], cwd=cache, check=True,
                   stdout=subprocess.DEVNULL)
    tarball = next(f for f in os.listdir(cache) if f.startswith("js-dos-") and f.endswith(".tgz"))
    unpacked = os.path.join(cache, "unpacked")
    with tarfile.open(os.path.join(cache, tarball)) as archive:
        archive.extractall(unpacked)
    shutil.copytree(os.path.join(unpacked, "package", "dist"), site)
    with open(os.path.join(site, "index.html"), "w") as page:
        page.write(JSDOS_PAGE)
    return site


def process_tree(root):
    """The pid and every descendant of it."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def cpu_seconds(pids):
    total = 0.0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            total += (int(fields[11]) + int(fields[12])) / CLOCK_TICKS
        except OSError:
            pass
    return total


def transfer(page, address, folder, whole=False):
    """The files the page fetched from the site (with whole, every file of the site: a worklet's
    own fetches are not the page's), each gzipped, summed; and each one."""
    files = {}
    if whole:
        for name in os.listdir(folder):
            with open(os.path.join(folder, name), "rb") as data:
                files[name] = len(gzip.compress(data.read(), 9))
    for event in page.events:
        if event["method"] != "Network.responseReceived":
            continue
        url = event["params"]["response"]["url"]
        if not url.startswith(address):
            continue
        path = urllib.parse.urlparse(url).path.lstrip("/") or "index.html"
        local = os.path.join(folder, path)
        if os.path.isfile(local):
            with open(local, "rb") as data:
                files[path] = len(gzip.compress(data.read(), 9))
    return sum(files.values()), files


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--jsdos-cache", default=os.path.join("build", "bench", "js-dos"))
    parser.add_argument("--no-jsdos", action="store_true")
    parser.add_argument("--seconds", type=float, default=8)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--keys", type=int, default=20)
    args = parser.parse_args()
    result = {}

    jsdos_site = None if args.no_jsdos else prepare_jsdos(os.path.abspath(args.jsdos_cache))
    with cdp.served(args.site) as address, cdp.Browser(extra=OFFLINE) as browser:
        page = browser.page()
        page.send("Page.addScriptToEvaluateOnNewDocument", source=WATCH)
        page.send("Page.navigate", url=address)
        page.wait_for("document.readyState === 'complete'")
        page.wait_for("performance.getEntriesByName('first-contentful-paint').length > 0")
        result["first_contentful_paint_ms"] = page.evaluate(
            "performance.getEntriesByName('first-contentful-paint')[0].startTime")
        page.key("x")
        page.wait_for("vexlor.waitingForKey", what="the intro")
        result["first_frame_after_key_ms"] = page.evaluate(
            "performance.getEntriesByName('vexlor-first-frame')[0].startTime - vexlorBench.keys[0]")
        result["audio_state"] = page.evaluate("vexlor.sound.context && vexlor.sound.context.state")

        # The intro's way out: a fade to black, each step a painted frame.
        page.evaluate("vexlorBench.paints = []")
        page.key("x")
        time.sleep(0.2)
        page.wait_for("vexlor.waitingForKey", what="the menu")
        paints = page.evaluate("vexlorBench.paints")
        result["fade"] = fade_figures(paints)

        # Keys on the menu: keydown to the frame after the paint of the turned menu.
        latencies = []
        for number in range(args.keys):
            page.evaluate("vexlorBench.paints = []; vexlorBench.keys = []")
            page.key("ArrowDown" if number % 2 == 0 else "ArrowUp")
            page.wait_for("vexlorBench.paints.length > 0 && vexlorBench.paints[0].frame !== null"
                          " && vexlor.waitingForKey", what="the menu's turn")
            key, paint = page.evaluate("[vexlorBench.keys[0], vexlorBench.paints[0].frame]")
            latencies.append(paint - key)
        result["key_to_frame_ms"] = {"median": statistics.median(latencies),
                                     "max": max(latencies)}
        result["transfer_gzip_bytes"], result["transfer_files"] = transfer(page, address,
                                                                           args.site, True)

        # At rest on the menu with the music, beside js-dos at its prompt.
        rest = {"reader": []}
        others = []
        if jsdos_site:
            jsdos_server = cdp.served(jsdos_site)
            jsdos_address = jsdos_server.__enter__()
            jsdos_browser = cdp.Browser(extra=OFFLINE)
            jsdos_page = jsdos_browser.page()
            jsdos_page.send("Page.navigate", url=jsdos_address)
            jsdos_page.wait_for("document.readyState === 'complete'")
            time.sleep(6)
            result["jsdos_transfer_gzip_bytes"], result["jsdos_transfer_files"] = transfer(
                jsdos_page, jsdos_address, jsdos_site)
            rest["js-dos"] = []
            others.append(("js-dos", jsdos_browser))
        time.sleep(1)
        for _ in range(args.rounds):
            trees = {"reader": process_tree(browser.process.pid)}
            for name, other in others:
                trees[name] = process_tree(other.process.pid)
            before = {name: cpu_seconds(pids) for name, pids in trees.items()}
            start = time.monotonic()
            time.sleep(args.seconds)
            wall = time.monotonic() - start
            for name, pids in trees.items():
                rest[name].append((cpu_seconds(pids) - before[name]) / wall)
        result["at_rest_cpu_fraction"] = {name: statistics.median(v) for name, v in rest.items()}
        if jsdos_site:
            ratios = [r / j for r, j in zip(rest["reader"], rest["js-dos"]) if j > 0]
            result["at_rest_ratio_to_jsdos"] = statistics.median(ratios) if ratios else None
            result["transfer_ratio_to_jsdos"] = (result["transfer_gzip_bytes"] /
                                                 result["jsdos_transfer_gzip_bytes"])
            jsdos_browser.close()
            jsdos_server.__exit__(None, None, None)
    result["limits"] = {"transfer_gzip_bytes": 200 * 1024, "transfer_ratio_to_jsdos": 0.1,
                        "first_contentful_paint_ms": 1000, "at_rest_ratio_to_jsdos": 0.3,
                        "key_to_frame_ms.median": 16, "fade.ratio": 1.1}
    json.dump(result, sys.stdout, indent=1)
    print()
    return 0


def fade_figures(paints):
    """The fade to black among the paints: from its first step to black, over 10 ms a step."""
    if not paints:
        return None
    full = paints[0]["sum"]
    steps = []
    for paint in paints:
        # A step is a new DAC; other paints (the screen cleared once black) are not steps.
        if paint["sum"] < full and (not steps or paint["sum"] != steps[-1]["sum"]):
            steps.append(paint)
        if steps and steps[-1]["sum"] == 0:
            break
    if len(steps) < 2 or steps[-1]["sum"] != 0:
        return None
    duration = steps[-1]["t"] - steps[0]["t"]
    nominal = (len(steps) - 1) * 10.0
    return {"steps": len(steps), "duration_ms": duration, "nominal_ms": nominal,
            "ratio": duration / nominal}


if __name__ == "__main__":
    sys.exit(main())
