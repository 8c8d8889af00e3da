#!/usr/bin/env python3
"""What the whole reader costs while it waits on the menu with its music playing, measured side
by side with DOSBox idling at its own prompt on the same machine.

The reader runs in a pseudo-terminal of 80 x 25, as in a terminal window; this script plays the
terminal, draining everything the reader writes. Once the reader sits on the menu (the intro
left with a key and the main screen faded in), both programs are sampled over the same window:
CPU time (utime + stime of all threads, /proc/<pid>/stat) over wall time, and peak resident
memory (VmHWM, /proc/<pid>/status).

Both get the same SDL audio driver. "disk" (the default) is a real-time device: SDL calls the
program's audio callback at the device's pace and writes the samples to a file, so the music is
rendered exactly as often as a sound card would ask for it, and the file's growth proves it.

Also read off the terminal's side: the intro's fade-in as the reader drew it, frames counted
as bursts of bytes (a gap of more than 2 ms between reads starts a new one).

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


def sample(pids, seconds):
    before = {name: cpu_seconds(pid) for name, pid in pids.items()}
    started = time.monotonic()
    time.sleep(seconds)
    wall = time.monotonic() - started
    after = {name: cpu_seconds(pid) for name, pid in pids.items()}
    return {
        name: {
            "cpu_fraction": (after[name] - before[name]) / wall,
            "vm_hwm_kib": status_kib(pid, "VmHWM"),
            "vm_rss_kib": status_kib(pid, "VmRSS"),
            "threads": status_kib(pid, "Threads"),
        }
        for name, pid in pids.items()
    }, wall


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--vexlor", required=True, help="the reader's executable")
    parser.add_argument("--issue", required=True, help="the issue file to read")
    parser.add_argument("--dosbox", default=shutil.which("dosbox"), help="DOSBox's executable")
    parser.add_argument("--seconds", type=float, default=20.0, help="length of the sampled window")
    parser.add_argument("--audio", default="disk", help="SDL_AUDIODRIVER for both programs")
    parser.add_argument("--no-window", action="store_true", help="leave out the window readers")
    arguments = parser.parse_args()

    work = tempfile.mkdtemp(prefix="vexlor-at-rest-")
    result = {"audio_driver": arguments.audio, "seconds": arguments.seconds}
    reader = dosbox = display = None
    windows = {}  # name: (process, audio file)
    try:
        reader_dir = os.path.join(work, "reader")
        os.mkdir(reader_dir)
        shutil.copy(arguments.issue, os.path.join(reader_dir, "vexlor.dat"))
        reader_audio = os.path.join(work, "reader-audio.raw")
        terminal = Terminal()
        environment = dict(os.environ, TERM="xterm-256color", COLORTERM="truecolor",
                           SDL_AUDIODRIVER=arguments.audio, SDL_DISKAUDIOFILE=reader_audio)
        launched = time.monotonic()
        reader = subprocess.Popen([os.path.abspath(arguments.vexlor)], cwd=reader_dir, env=environment,
                                  stdin=terminal.slave, stdout=terminal.slave, stderr=terminal.slave,
                                  start_new_session=True, close_fds=True)
        os.close(terminal.slave)

        if not arguments.no_window and shutil.which("Xvfb") and shutil.which("xdotool"):
            display = XvfbDisplay()
            result["xvfb_display"] = display.name
            for name, extra_arguments, extra_environment in WINDOW_READERS:
                window_dir = os.path.join(work, name)
                os.mkdir(window_dir)
                shutil.copy(arguments.issue, os.path.join(window_dir, "vexlor.dat"))
                audio_file = os.path.join(work, name + "-audio.raw")
                window_environment = dict(os.environ, DISPLAY=display.name, SDL_AUDIODRIVER=arguments.audio,
                                          SDL_DISKAUDIOFILE=audio_file, **extra_environment)
                window_environment.pop("WAYLAND_DISPLAY", None)
                if "SDL_RENDER_DRIVER" not in extra_environment:
                    window_environment.pop("SDL_RENDER_DRIVER", None)
                windows[name] = (subprocess.Popen([os.path.abspath(arguments.vexlor)] + extra_arguments,
                                                  cwd=window_dir, env=window_environment,
                                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                                  stderr=subprocess.DEVNULL, start_new_session=True),
                                 audio_file)

        if arguments.dosbox:
            dosbox_home = os.path.join(work, "dosbox-home")
            os.mkdir(dosbox_home)
            dosbox_environment = dict(os.environ, HOME=dosbox_home, SDL_VIDEODRIVER="dummy",
                                      SDL_AUDIODRIVER=arguments.audio,
                                      SDL_DISKAUDIOFILE=os.path.join(work, "dosbox-audio.raw"))
            dosbox = subprocess.Popen([arguments.dosbox], cwd=dosbox_home, env=dosbox_environment,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, start_new_session=True)

        # The intro: start-up fade to black, then the intro fades in and waits for a key.
        if not terminal.wait_quiet(0.4, 10.0, after=launched + 0.7):
            raise RuntimeError("the reader never showed its intro")
        key_sent = time.monotonic()
        result["intro_fade_in"] = fade_in_figures(terminal.bursts(launched, key_sent))
        terminal.send(b"x")
        window_ids = {}
        for name, (process, _) in windows.items():
            window_ids[name] = display.window_of(process.pid)
            if window_ids[name] is None:
                raise RuntimeError(f"{name} never showed its window")
            display.press(window_ids[name], "x")
        # The intro fades out, the main screen and the menu fade in.
        if not terminal.wait_quiet(0.4, 10.0, after=key_sent + 0.7):
            raise RuntimeError("the reader never showed its menu")
        time.sleep(2.0 if windows else 1.0)
        if reader.poll() is not None:
            raise RuntimeError(f"the reader ended early with status {reader.returncode}")

        pids = {"vexlor": reader.pid}
        for name, (process, _) in windows.items():
            if process.poll() is not None:
                raise RuntimeError(f"{name} ended early with status {process.returncode}")
            pids[name] = process.pid
        if display is not None:
            pids["xvfb"] = display.process.pid
        if dosbox is not None:
            if dosbox.poll() is not None:
                raise RuntimeError(f"DOSBox ended early with status {dosbox.returncode}")
            pids["dosbox"] = dosbox.pid
        audio_files = {"vexlor": reader_audio}
        audio_files.update({name: audio_file for name, (_, audio_file) in windows.items()})
        audio_before = {name: os.path.getsize(path) if os.path.exists(path) else 0
                        for name, path in audio_files.items()}
        output_before = sum(size for _, size in terminal.chunks)
        figures, wall = sample(pids, arguments.seconds)
        audio_after = {name: os.path.getsize(path) if os.path.exists(path) else 0
                       for name, path in audio_files.items()}
        result.update(figures)
        if windows:
            result["window_extra_cpu_fraction"] = {
                name: figures[name]["cpu_fraction"] - figures["vexlor"]["cpu_fraction"] for name in windows}
        result["vexlor"]["terminal_bytes_while_waiting"] = sum(size for _, size in terminal.chunks) - output_before
        if arguments.audio == "disk":
            # 16-bit stereo at 44.1 kHz: 1.0 means the music was rendered in real time.
            for name in audio_files:
                result[name]["audio_realtime_factor"] = (
                    (audio_after[name] - audio_before[name]) / wall / (44100 * 4))

        for name, (process, _) in windows.items():
            display.press(window_ids[name], "Escape")
        terminal.send(b"q")
        for name, (process, _) in windows.items():
            try:
                result[name]["exit_status"] = process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                result[name]["exit_status"] = None
        try:
            result["vexlor"]["exit_status"] = reader.wait(timeout=15)
        except subprocess.TimeoutExpired:
            result["vexlor"]["exit_status"] = None
    finally:
        for process in [reader, dosbox] + [process for process, _ in windows.values()]:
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
