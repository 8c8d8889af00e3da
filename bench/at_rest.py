#!/usr/bin/env python3
"""What the whole reader costs while it waits on the menu with its music playing, measured side
by side with DOSBox idling at its own prompt on the same machine.

Each reader runs in a pseudo-terminal of 80 x 25, as in a terminal window; this script plays the
terminal, draining everything the reader writes. Once every reader sits on its menu (the intro
left with a key and the main screen faded in), all programs are sampled over the same windows,
several rounds in a row: CPU time (utime + stime of all threads, /proc/<pid>/stat) over wall
time, the same for each thread by its name (/proc/<pid>/task), and peak resident memory (VmHWM,
/proc/<pid>/status). The machine is shared and noisy, so the figure that counts is the ratio of
the reader's CPU to DOSBox's within each round.

All get the same SDL audio driver, and DOSBox the dummy video driver. "dummy" (the default)
calls each program's audio callback at the device's pace and throws the sound away; "disk"
writes it to a file as well, whose growth then proves that the reader played in real time.

More than one reader may be given (label=path), e.g. a build before and after a change: they
are sampled in the same rounds, so their figures compare directly.

Also read off the terminal's side: the intro's fade-in as the first reader drew it, frames
counted as bursts of bytes (a gap of more than 2 ms between reads starts a new one).

With Xvfb at hand (and --no-window not given), the reader also runs in windows on an Xvfb
server of this script's own, in the same sampled window of time as the terminal reader: at
scale 1, fitted to the 1920 x 1200 display (1440 x 1080), and at scale 1 drawn in software
(SDL_RENDER_DRIVER=software). Each window reader's CPU time is given, its difference from the
terminal reader's (window_extra_cpu_fraction), and Xvfb's own, the display server's share.

Prints one JSON object.
"""

import argparse
import fcntl
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
FRAME_GAP_S = 0.002


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    # Fields 14 and 15 of the whole line (utime, stime) are 12 and 13 after the name.
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def status_kib(pid, key):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


class Terminal:
    """The master side of a pseudo-terminal, drained by a thread that notes when bytes came."""

    def __init__(self, rows=25, columns=80):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.chunks = []  # (monotonic seconds, bytes)
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._drain, daemon=True)
        self.thread.start()

    def _drain(self):
        while True:
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.chunks.append((time.monotonic(), len(data)))

    def send(self, data):
        os.write(self.master, data)

    def last_output(self):
        with self.lock:
            return self.chunks[-1][0] if self.chunks else None

    def wait_quiet(self, quiet_s, timeout_s, after=0.0):
        """Waits until output came after `after` and then stopped for quiet_s."""
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            last = self.last_output()
            if last is not None and last > after and time.monotonic() - last >= quiet_s:
                return True
            time.sleep(0.02)
        return False

    def bursts(self, start, end):
        with self.lock:
            times = [t for t, _ in self.chunks if start <= t <= end]
        starts = []
        previous = None
        for t in times:
            if previous is None or t - previous > FRAME_GAP_S:
                starts.append(t)
            previous = t
        return starts


class XvfbDisplay:
    """An Xvfb server on the first free display number, for the window readers."""

    def __init__(self, width=1920, height=1200):
        ready_read, ready_write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(ready_write), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(ready_write,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(ready_write)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(ready_read, 16)
            if not chunk:
                break
            number += chunk
        os.close(ready_read)
        if not number.endswith(b"\n"):
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()

    def tool(self, *command):
        return subprocess.run(list(command), env=dict(os.environ, DISPLAY=self.name),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                              timeout=30)

    def window_of(self, pid, timeout_s=20.0):
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            found = self.tool("xdotool", "search", "--onlyvisible", "--pid", str(pid)).stdout.split()
            if found:
                return found[0]
            time.sleep(0.05)
        return None

    def press(self, window, key):
        self.tool("xdotool", "windowfocus", "--sync", window)
        self.tool("xdotool", "key", key)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


# The window readers: name, arguments, environment beyond the common one.
WINDOW_READERS = (
    ("vexlor_window_scale1", ["--window", "--scale", "1"], {}),
    ("vexlor_window_fitted", ["--window"], {}),
    ("vexlor_window_scale1_software", ["--window", "--scale", "1"], {"SDL_RENDER_DRIVER": "software"}),
)


def fade_in_figures(burst_starts, step_s=0.010):
    """The longest run of frames one step apart: a fade as the terminal saw it."""
    best = []
    run = []
    for t in burst_starts:
        if run and t - run[-1] > 1.5 * step_s:
            run = []
        run.append(t)
        if len(run) > len(best):
            best = list(run)
    if len(best) < 2:
        return {"frames": len(best), "step_over_nominal": None}
    return {
        "frames": len(best),
        "step_over_nominal": (best[-1] - best[0]) / ((len(best) - 1) * step_s),
    }


def thread_cpu_seconds(pid):
    """CPU seconds of each thread of pid by thread name; threads of one name are added up."""
    totals = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return totals
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as stat:
                line = stat.read()
        except OSError:
            continue
        name = line[line.index("(") + 1:line.rindex(")")]
        fields = line.rsplit(")", 1)[1].split()
        totals[name] = totals.get(name, 0.0) + (int(fields[11]) + int(fields[12])) / CLOCK_TICKS
    return totals


def sample_round(pids, seconds):
    before = {name: (cpu_seconds(pid), thread_cpu_seconds(pid)) for name, pid in pids.items()}
    started = time.monotonic()
    time.sleep(seconds)
    wall = time.monotonic() - started
    after = {name: (cpu_seconds(pid), thread_cpu_seconds(pid)) for name, pid in pids.items()}
    figures = {}
    for name in pids:
        threads = {thread: (cpu - before[name][1].get(thread, 0.0)) / wall
                   for thread, cpu in after[name][1].items()}
        figures[name] = {"cpu_fraction": (after[name][0] - before[name][0]) / wall, "threads": threads}
    return figures, wall


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def start_reader(path, issue, work, label, audio):
    reader_dir = os.path.join(work, label)
    os.mkdir(reader_dir)
    shutil.copy(issue, os.path.join(reader_dir, "vexlor.dat"))
    audio_file = os.path.join(work, f"{label}-audio.raw")
    terminal = Terminal()
    environment = dict(os.environ, TERM="xterm-256color", COLORTERM="truecolor",
                       SDL_AUDIODRIVER=audio, SDL_DISKAUDIOFILE=audio_file)
    launched = time.monotonic()
    process = subprocess.Popen([os.path.abspath(path)], cwd=reader_dir, env=environment,
                               stdin=terminal.slave, stdout=terminal.slave, stderr=terminal.slave,
                               start_new_session=True, close_fds=True)
    os.close(terminal.slave)
    return {"label": label, "process": process, "terminal": terminal, "launched": launched,
            "audio_file": audio_file}


def audio_bytes(reader):
    path = reader["audio_file"]
    return os.path.getsize(path) if os.path.exists(path) else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--vexlor", required=True, action="append",
                        help="a reader's executable, as path or label=path; may be repeated")
    parser.add_argument("--issue", required=True, help="the issue file to read")
    parser.add_argument("--dosbox", default=shutil.which("dosbox"), help="DOSBox's executable")
    parser.add_argument("--seconds", type=float, default=6.0, help="length of one sampled round")
    parser.add_argument("--rounds", type=int, default=5, help="rounds sampled one after the other")
    parser.add_argument("--audio", default="dummy", help="SDL_AUDIODRIVER for all programs")
    parser.add_argument("--no-window", action="store_true", help="leave out the window readers")
    arguments = parser.parse_args()

    readers_wanted = []
    for index, entry in enumerate(arguments.vexlor):
        label, _, path = entry.rpartition("=")
        readers_wanted.append((label or ("vexlor" if index == 0 else f"vexlor{index + 1}"), path))

    work = tempfile.mkdtemp(prefix="vexlor-at-rest-")
    result = {"audio_driver": arguments.audio, "seconds": arguments.seconds,
              "rounds": arguments.rounds, "readers": [label for label, _ in readers_wanted]}
    readers = []
    dosbox = display = None
    windows = {}  # name: process
    try:
        for label, path in readers_wanted:
            readers.append(start_reader(path, arguments.issue, work, label, arguments.audio))

        if not arguments.no_window and shutil.which("Xvfb") and shutil.which("xdotool"):
            display = XvfbDisplay()
            result["xvfb_display"] = display.name
            for name, extra_arguments, extra_environment in WINDOW_READERS:
                window_dir = os.path.join(work, name)
                os.mkdir(window_dir)
                shutil.copy(arguments.issue, os.path.join(window_dir, "vexlor.dat"))
                window_environment = dict(os.environ, DISPLAY=display.name, SDL_AUDIODRIVER=arguments.audio,
                                          SDL_DISKAUDIOFILE=os.path.join(work, name + "-audio.raw"),
                                          **extra_environment)
                window_environment.pop("WAYLAND_DISPLAY", None)
                if "SDL_RENDER_DRIVER" not in extra_environment:
                    window_environment.pop("SDL_RENDER_DRIVER", None)
                windows[name] = subprocess.Popen([os.path.abspath(readers_wanted[0][1])] + extra_arguments,
                                                 cwd=window_dir, env=window_environment,
                                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                                 stderr=subprocess.DEVNULL, start_new_session=True)

        if arguments.dosbox:
            dosbox_home = os.path.join(work, "dosbox-home")
            os.mkdir(dosbox_home)
            dosbox_environment = dict(os.environ, HOME=dosbox_home, SDL_VIDEODRIVER="dummy",
                                      SDL_AUDIODRIVER=arguments.audio,
                                      SDL_DISKAUDIOFILE=os.path.join(work, "dosbox-audio.raw"))
            dosbox = subprocess.Popen([arguments.dosbox], cwd=dosbox_home, env=dosbox_environment,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, start_new_session=True)

        for reader in readers:
            terminal = reader["terminal"]
            # The intro: start-up fade to black, then the intro fades in and waits for a key.
            if not terminal.wait_quiet(0.4, 10.0, after=reader["launched"] + 0.7):
                raise RuntimeError(f"{reader['label']} never showed its intro")
            key_sent = time.monotonic()
            if reader is readers[0]:
                result["intro_fade_in"] = fade_in_figures(terminal.bursts(reader["launched"], key_sent))
            terminal.send(b"x")
            # The intro fades out, the main screen and the menu fade in.
            if not terminal.wait_quiet(0.4, 10.0, after=key_sent + 0.7):
                raise RuntimeError(f"{reader['label']} never showed its menu")
        window_ids = {}
        for name, process in windows.items():
            window_ids[name] = display.window_of(process.pid)
            if window_ids[name] is None:
                raise RuntimeError(f"{name} never showed its window")
            display.press(window_ids[name], "x")
        time.sleep(2.0 if windows else 1.0)

        pids = {}
        for reader in readers:
            if reader["process"].poll() is not None:
                raise RuntimeError(f"{reader['label']} ended early with status {reader['process'].returncode}")
            pids[reader["label"]] = reader["process"].pid
        for name, process in windows.items():
            if process.poll() is not None:
                raise RuntimeError(f"{name} ended early with status {process.returncode}")
            pids[name] = process.pid
        if display is not None:
            pids["xvfb"] = display.process.pid
        if dosbox is not None:
            if dosbox.poll() is not None:
                raise RuntimeError(f"DOSBox ended early with status {dosbox.returncode}")
            pids["dosbox"] = dosbox.pid

        audio_before = {reader["label"]: audio_bytes(reader) for reader in readers}
        output_before = {reader["label"]: sum(size for _, size in reader["terminal"].chunks) for reader in readers}
        rounds = []
        total_wall = 0.0
        for _ in range(arguments.rounds):
            figures, wall = sample_round(pids, arguments.seconds)
            rounds.append(figures)
            total_wall += wall

        for name, pid in pids.items():
            cpu = [figures[name]["cpu_fraction"] for figures in rounds]
            thread_names = sorted({thread for figures in rounds for thread in figures[name]["threads"]})
            entry = {
                "cpu_fraction": median(cpu),
                "cpu_rounds": cpu,
                "threads": {thread: median([figures[name]["threads"].get(thread, 0.0) for figures in rounds])
                            for thread in thread_names},
                "vm_hwm_kib": status_kib(pid, "VmHWM"),
                "vm_rss_kib": status_kib(pid, "VmRSS"),
                "thread_count": status_kib(pid, "Threads"),
            }
            if name not in ("dosbox", "xvfb") and "dosbox" in pids:
                ratios = [figures[name]["cpu_fraction"] / figures["dosbox"]["cpu_fraction"] for figures in rounds
                          if figures["dosbox"]["cpu_fraction"] > 0]
                if ratios:
                    entry["over_dosbox_rounds"] = ratios
                    entry["over_dosbox_median"] = median(ratios)
                    entry["over_dosbox_worst"] = max(ratios)
            result[name] = entry

        if windows:
            # What a window adds to the terminal reader's cost, round by round.
            terminal_label = readers[0]["label"]
            result["window_extra_cpu_fraction"] = {
                name: median([figures[name]["cpu_fraction"] - figures[terminal_label]["cpu_fraction"]
                              for figures in rounds])
                for name in windows}
        for reader in readers:
            entry = result[reader["label"]]
            entry["terminal_bytes_while_waiting"] = (sum(size for _, size in reader["terminal"].chunks)
                                                     - output_before[reader["label"]])
            if arguments.audio == "disk":
                # 16-bit stereo at 44.1 kHz: 1.0 means the music was rendered in real time.
                entry["audio_realtime_factor"] = ((audio_bytes(reader) - audio_before[reader["label"]])
                                                  / total_wall / (44100 * 4))
        for name in windows:
            display.press(window_ids[name], "Escape")
        for reader in readers:
            reader["terminal"].send(b"q")
        for name, process in windows.items():
            try:
                result[name]["exit_status"] = process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                result[name]["exit_status"] = None
        for reader in readers:
            try:
                result[reader["label"]]["exit_status"] = reader["process"].wait(timeout=15)
            except subprocess.TimeoutExpired:
                result[reader["label"]]["exit_status"] = None
    finally:
        for process in [reader["process"] for reader in readers] + [dosbox] + list(windows.values()):
            if process is not None and process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if display is not None:
            display.stop()
        shutil.rmtree(work, ignore_errors=True)
    json.dump(result, sys.stdout, indent=2)
    print()


if __name__ == "__main__":
    main()
