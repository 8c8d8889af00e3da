#!/usr/bin/python3
"""Draws docs/music-fade.png: the level of the music through the fade and the cut at the end of
a reading, as the sound device gets it, against the FM chip's attenuation steps.

Builds and runs vexlor_music_fade (tools/music_fade.cpp), which records the end of a song from
the music stream beside the same song untouched; the level is the least-squares gain of the
one against the other over short windows. Needs Debian's python3-matplotlib, installed here
and for nothing else.

Usage: tools/plot_music_fade.py [SONG-INDEX] [OUTPUT.png]
"""

import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STEP_DB = 0.75
STEPS = 63
TICKS_PER_S = 18.2
OLD_CUT_MS = 2.4  # the cut before the ramp: gone within a tenth of a tick


def build_and_record(song, folder):
    subprocess.run([os.path.join(ROOT, "scripts", "install-packages"), "cmake", "g++", "make", "pkg-config",
                    "libadplug-dev", "libsdl2-dev", "python3-matplotlib"], check=True)
    subprocess.run(["cmake", "--preset", "dev"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "dev", "--target", "vexlor_music_fade", "-j", "8"],
                   cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    output = subprocess.run([os.path.join(ROOT, "build", "dev", "vexlor_music_fade"), folder, str(song)],
                            check=True, capture_output=True, text=True).stdout
    return json.loads(output)


def main():
    song = int(sys.argv[1]) if len(sys.argv) > 1 else 0
    target = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "docs", "music-fade.png")
    with tempfile.TemporaryDirectory(prefix="vexlor-fade-") as folder:
        facts = build_and_record(song, folder)
        import numpy as np
        heard = np.fromfile(os.path.join(folder, "heard.raw"), dtype=np.int16).astype(float).reshape(-1, 2)
        reference = np.fromfile(os.path.join(folder, "reference.raw"), dtype=np.int16).astype(float).reshape(-1, 2)
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    rate = facts["rate_hz"]
    fade = facts["fade_frame"]
    stop = facts["stop_frame"]

    def ms_of(frame):
        return (frame - fade) * 1000.0 / rate

    def gains(window):
        starts = np.arange(0, len(heard) - window, window)
        values = []
        for first in starts:
            h = heard[first:first + window].ravel()
            r = reference[first:first + window].ravel()
            power = float(np.dot(r, r))
            values.append(float(np.dot(h, r)) / power if power > 0 else np.nan)
        return starts, np.array(values)

    # Each tick of 18.2 per second one step of 0.75 dB; the 63rd step is silence. Ticks fall on
    # frames ceil(k * rate / 18.2), the first after the fade was asked for.
    first_tick = int(np.ceil(fade * TICKS_PER_S / rate - 1e-9))
    times = [-300.0]
    chip = [0.0]
    old = [0.0]
    for step in range(1, STEPS + 1):
        at = ms_of(np.ceil((first_tick + step - 1) * rate / TICKS_PER_S))
        times.append(at)
        chip.append(-STEP_DB * step if step < STEPS else -120.0)
        old.append(20 * np.log10((STEPS - step) / STEPS) if step < STEPS else -120.0)
    times.append(ms_of(len(heard)))
    chip.append(chip[-1])
    old.append(old[-1])
    cut_ms = ms_of(stop)

    figure, (top, bottom) = plt.subplots(2, 1, figsize=(10, 8.2), gridspec_kw={"height_ratios": [3, 2]})
    starts, level = gains(rate // 200)  # 5 ms windows
    with np.errstate(divide="ignore"):
        level_db = 20 * np.log10(np.clip(level, 1e-6, None))
    top.step(times, old, where="post", color="0.6", linestyle="--", linewidth=1.2,
             label="before: 63 straight-line steps of the amplitude, then cut in 2.4 ms")
    top.step(times, chip, where="post", color="tab:blue", linewidth=1.0, alpha=0.6,
             label="the FM chip's steps: 0.75 dB a tick (18.2 ticks/s)")
    top.plot([ms_of(s + rate // 400) for s in starts], level_db, ".", color="tab:red", markersize=2.5,
             label="heard, against the song untouched (5 ms windows)")
    steps_at_cut = sum(1 for at in times[1:-1] if at <= cut_ms)
    top.axvline(cut_ms, color="black", linewidth=0.8)
    top.annotate(f"2000 ms: the cut, {steps_at_cut} steps in\nnow {-STEP_DB * steps_at_cut:.1f} dB, then a "
                 f"30 ms ramp to silence\nbefore: {20 * np.log10((STEPS - steps_at_cut) / STEPS):.1f} dB, "
                 f"then cut off in {OLD_CUT_MS} ms",
                 xy=(cut_ms, -STEP_DB * steps_at_cut), xytext=(cut_ms - 900, -47), fontsize=9,
                 arrowprops={"arrowstyle": "->", "linewidth": 0.8})
    top.set_xlim(-300, cut_ms + 150)
    top.set_ylim(-60, 3)
    top.set_xlabel("ms since the fade was asked for")
    top.set_ylabel("level, dB against full volume")
    top.set_title(f"The music's end: fade and cut (song {facts['song']}, {rate} Hz)")
    top.grid(True, linewidth=0.3)
    top.legend(loc="lower left", fontsize=8.5)

    # The cut, close up: the gain per millisecond, and the waveform on a scale of its own.
    first = stop - rate // 50
    last = stop + rate * 3 // 50
    span = np.arange(first, last)
    wave = bottom.twinx()
    wave.plot([ms_of(f) for f in span], heard[first:last, 0] / 32768.0, color="0.55", linewidth=0.6)
    reach = max(float(np.abs(heard[first:last, 0]).max()) / 32768.0, 1e-6) * 1.15
    wave.set_ylim(-reach, reach)
    wave.set_ylabel("heard, left channel (share of full scale)", color="0.4")
    starts_ms, level_ms = gains(rate // 1000)
    chosen = (starts_ms >= first) & (starts_ms < last)
    bottom.plot([ms_of(s + rate // 2000) for s in starts_ms[chosen]], level_ms[chosen], "o-", color="tab:red",
                markersize=2.5, linewidth=0.8, label="gain against the song untouched (1 ms windows)")
    bottom.plot([], [], color="0.55", linewidth=0.6, label="the waveform heard (right-hand scale)")
    bottom.axvline(cut_ms, color="black", linewidth=0.8)
    bottom.axvspan(cut_ms + 20, cut_ms + 50, color="tab:green", alpha=0.12,
                   label="20-50 ms after the cut: silence is due here")
    bottom.set_xlim(ms_of(first), ms_of(last))
    bottom.set_ylim(0, max(float(np.nanmax(level_ms[chosen])), 1e-6) * 1.25)
    bottom.set_xlabel("ms since the fade was asked for")
    bottom.set_ylabel("gain")
    bottom.set_title("The cut, close up: a straight ramp to exact silence", fontsize=10)
    bottom.grid(True, linewidth=0.3)
    bottom.legend(loc="upper right", fontsize=8.5)
    bottom.set_zorder(wave.get_zorder() + 1)
    bottom.patch.set_visible(False)
    figure.tight_layout()
    figure.savefig(target, dpi=100)
    print(target)


if __name__ == "__main__":
    main()
