#!/usr/bin/env python3
"""Prints the table of figures from vexlor_bench's JSON output and at_rest.py's JSON output:
each figure with its limit (or the reference it is measured against), and whether it is met.

Usage: report.py BENCH_JSON AT_REST_JSON [ENGINE_JSON] [--markdown]
(ENGINE_JSON: engine_rounds.py's output, the engine against Debian's libadplug.)
"""

import json
import os
import platform
import sys


def machine():
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as cpuinfo:
            for line in cpuinfo:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} cores, Linux {platform.release()}"


def by_name(bench):
    return {entry["name"]: entry for entry in bench.get("benchmarks", [])}


def linear_fit(points):
    """Least squares t = a + b * n; returns a, b and the largest residual as a share of the
    longest time, so that a fixed cost at the short end does not read as curvature."""
    count = len(points)
    mean_n = sum(n for n, _ in points) / count
    mean_t = sum(t for _, t in points) / count
    slope = sum((n - mean_n) * (t - mean_t) for n, t in points) / sum((n - mean_n) ** 2 for n, _ in points)
    intercept = mean_t - slope * mean_n
    longest = max(t for _, t in points)
    worst = max(abs(t - (intercept + slope * n)) for n, t in points) / longest
    return intercept, slope, worst


class Table:
    def __init__(self):
        self.rows = []

    def section(self, title):
        self.rows.append((title,))

    def add(self, figure, measured, target, met):
        self.rows.append((figure, measured, target, "met" if met else "MISSED" if met is not None else "-"))

    def print_plain(self):
        widths = [0, 0, 0, 0]
        for row in self.rows:
            if len(row) == 4:
                widths = [max(w, len(c)) for w, c in zip(widths, row)]
        header = ("Figure", "Measured", "Target", "")
        widths = [max(w, len(c)) for w, c in zip(widths, header)]
        line = "  ".join(c.ljust(w) for c, w in zip(header, widths))
        print(line)
        print("-" * len(line))
        for row in self.rows:
            if len(row) == 1:
                print(f"\n{row[0]}")
            else:
                print("  ".join(c.ljust(w) for c, w in zip(row, widths)))

    def print_markdown(self):
        print("| Figure | Measured | Target | |")
        print("|---|---|---|---|")
        for row in self.rows:
            if len(row) == 1:
                print(f"| **{row[0]}** | | | |")
            else:
                print("| " + " | ".join(row) + " |")


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def main():
    files = [argument for argument in sys.argv[1:] if not argument.startswith("--")]
    bench = json.load(open(files[0]))
    rest = json.load(open(files[1]))
    engine = json.load(open(files[2])) if len(files) > 2 else None
    markdown = "--markdown" in sys.argv
    runs = by_name(bench)
    table = Table()
    missing = []

    def get(name):
        entry = runs.get(name)
        if entry is None or entry.get("error_occurred"):
            missing.append(name)
            return None
        return entry

    table.section("Screen output (24-bit colour): bytes written / UTF-8 bytes of the changed cells' glyphs")
    for label, name, limit in (("Menu turn", "MenuTurn", 3.0), ("Viewer line move", "ViewerLineMove", 3.0),
                               ("Viewer page move", "ViewerPageMove", 3.0), ("Fade step", "FadeStep", 2.0)):
        entry = get(f"BM_ScreenOutput/{name}")
        if entry is None:
            continue
        table.add(f"{label}, worst of {int(entry['frames'])} frames", f"{entry['ratio_worst']:.2f}",
                  f"<= {limit:.1f}", entry["ratio_worst"] <= limit)
        table.add(f"{label}, all frames together", f"{entry['ratio_mean']:.2f}", f"<= {limit:.1f}",
                  entry["ratio_mean"] <= limit)
        if name == "FadeStep":
            table.add(f"Whole fade, worst of {int(entry['fades'])}", f"{entry['fade_ratio_worst']:.2f}",
                      f"<= {limit:.1f}", entry["fade_ratio_worst"] <= limit)
        if name == "MenuTurn":
            table.add("Menu turn: full redraw bytes / frame bytes, least", f"{entry['full_over_frame_worst']:.1f}",
                      ">= 10", entry["full_over_frame_worst"] >= 10)

    table.section("Response: key bytes in to frame bytes out")
    entry = get("BM_ResponseMenuTurn/manual_time")
    if entry is not None:
        table.add("Menu turn, median / 0.2 ms", f"{entry['median_ms'] / 0.2:.3f} ({entry['median_ms'] * 1e3:.0f} us)",
                  "<= 1", entry["median_ms"] <= 0.2)
        table.add("Menu turn, 99th pct. / 0.2 ms",
                  f"{entry['p99_ms'] / 0.2:.3f} ({entry['p99_ms'] * 1e3:.0f} us; max {entry['worst_ms'] * 1e3:.0f} us)",
                  "<= 1", entry["p99_ms"] <= 0.2)
    for label, name in (("Page viewer", "BM_ResponsePageViewerAtEnd/lines:32767/manual_time"),
                        ("Article viewer", "BM_ResponseArticleViewerAtEnd/lines:32767/manual_time")):
        entry = get(name)
        if entry is None:
            continue
        table.add(f"{label} move at the end of 32,767 lines, 99th pct. / 10 ms",
                  f"{entry['p99_ms'] / 10:.2f} ({entry['p99_ms']:.2f} ms; max {entry['worst_ms']:.2f})", "<= 1",
                  entry["p99_ms"] <= 10)
    points = []
    for lines in (1024, 4096, 16384, 32767):
        entry = runs.get(f"BM_ResponsePageViewerAtEnd/lines:{lines}/manual_time")
        if entry is not None and not entry.get("error_occurred"):
            points.append((lines, entry["median_ms"]))
    if len(points) >= 3:
        intercept, slope, worst = linear_fit(points)
        for n, t in points:
            table.add(f"  page viewer move at the end of {n:,} lines, median", f"{t:.2f} ms", "", None)
        table.add("Growth with the section's length: the medians off a straight line, share of the longest",
                  f"{worst:.0%} at most ({slope * 1e6:.0f} ns per line + {intercept * 1e3:.0f} us)",
                  "linear (<= 15%)", worst <= 0.15)

    table.section("Fades in the terminal front end (pseudo-terminal)")
    entry = get("BM_FadeInTerminal/iterations:12/manual_time")
    if entry is not None:
        table.add("Fade wall time / 64 x 10 ms, worst of 12", f"{entry['wall_over_nominal_worst']:.3f}", "<= 1.05",
                  entry["wall_over_nominal_worst"] <= 1.05)
        table.add("Fade wall time / 64 x 10 ms, mean", f"{entry['wall_over_nominal_mean']:.3f}", "<= 1.05",
                  entry["wall_over_nominal_mean"] <= 1.05)
        table.add("Frames the terminal received per fade (least; mean)",
                  f"{entry['frames_per_fade_min']:.0f}; {entry['frames_per_fade_mean']:.1f}",
                  "64 steps; an unchanged look sends none", None)
        table.add("Time between frames / 10 ms, at the terminal", f"{entry['step_over_nominal']:.3f}",
                  "<= 1.05", entry["step_over_nominal"] <= 1.05)
    intro = rest.get("intro_fade_in")
    if intro and intro.get("step_over_nominal"):
        table.add(f"Whole program, intro fade-in ({intro['frames']} frames): time between frames / 10 ms",
                  f"{intro['step_over_nominal']:.3f}", "<= 1.05", intro["step_over_nominal"] <= 1.05)

    rounds = rest.get("rounds", 1)
    table.section(f"At rest on the menu with music, {rounds} rounds of {rest['seconds']:.0f} s side by side with "
                  f"DOSBox at its prompt (SDL_AUDIODRIVER={rest['audio_driver']}; DOSBox SDL_VIDEODRIVER=dummy)")
    reader = rest.get("vexlor", {})
    dosbox = rest.get("dosbox")
    cpu = reader.get("cpu_fraction")

    def spread(values, form):
        return f"{form(min(values))} to {form(max(values))}" if values else ""

    if cpu is not None:
        table.add("vexlor CPU / one core, median of rounds",
                  f"{cpu:.2%} (rounds {spread(reader.get('cpu_rounds', []), lambda v: f'{v:.2%}')})", "< 2%",
                  cpu < 0.02)
        table.add("vexlor peak memory", f"{reader['vm_hwm_kib'] * 1024 / 1e6:.1f} MB", "<= 17 MB",
                  reader["vm_hwm_kib"] * 1024 <= 17e6)
    if dosbox is not None and "over_dosbox_median" in reader:
        table.add("vexlor CPU / DOSBox CPU in the same round, median",
                  f"{reader['over_dosbox_median']:.2f} ({cpu:.2%} vs {dosbox['cpu_fraction']:.2%})", "<= 0.35",
                  reader["over_dosbox_median"] <= 0.35)
        table.add("  the same, worst round", f"{reader['over_dosbox_worst']:.2f} "
                  f"(rounds {spread(reader['over_dosbox_rounds'], lambda v: f'{v:.2f}')})", "", None)
        table.add("vexlor peak memory / DOSBox peak memory",
                  f"{reader['vm_hwm_kib'] / dosbox['vm_hwm_kib']:.3f} ({reader['vm_hwm_kib'] / 1024:.1f} MiB vs "
                  f"{dosbox['vm_hwm_kib'] / 1024:.1f} MiB)", "< 0.25", reader["vm_hwm_kib"] < dosbox["vm_hwm_kib"] / 4)
    elif cpu is not None:
        table.add("vexlor against DOSBox", "not measured: no dosbox on this machine", "", False)
    before = rest.get("before")
    if before is not None and cpu is not None:
        # A reader built before a change (VEXLOR_BENCH_BEFORE), sampled in the same rounds.
        ratios = [now / then for now, then in zip(reader["cpu_rounds"], before["cpu_rounds"]) if then > 0]
        table.add("  before the change, in the same rounds: CPU; over DOSBox; peak memory",
                  f"{before['cpu_fraction']:.2%}; {before.get('over_dosbox_median', float('nan')):.2f}; "
                  f"{before['vm_hwm_kib'] * 1024 / 1e6:.1f} MB", "", None)
        if ratios:
            table.add("  vexlor CPU / before's CPU in the same round, median", f"{median(ratios):.2f}", "", None)
    threads = reader.get("threads", {})
    if threads:
        # The music worker is named; SDL names its device thread; the main thread bears the program's name.
        worker = threads.get("vexlor-music")
        table.add("  of which the music worker (renders ahead)",
                  f"{worker:.2%}" if worker is not None else "no worker thread", "it plays", worker is not None)
        others = ", ".join(f"{name} {share:.2%}" for name, share in sorted(threads.items()) if name != "vexlor-music")
        table.add("  and the other threads", others, "", None)
    if "audio_realtime_factor" in reader:
        table.add("Music rendered while waiting / real time", f"{reader['audio_realtime_factor']:.2f}",
                  "about 1: it played", None)
    table.add("Terminal bytes written while waiting", f"{reader.get('terminal_bytes_while_waiting', 0)}", "0",
              reader.get("terminal_bytes_while_waiting", 0) == 0)
    songs = [entry for name, entry in runs.items() if name.startswith("BM_RenderSong/") and "rateHz:44100" in name]
    if songs:
        costs = sorted(entry["cpu_s_per_music_s"] for entry in songs)
        table.add(f"Music engine CPU per second of music, warm loop, dearest of {len(costs)} songs",
                  f"{costs[-1]:.2%} (cheapest {costs[0]:.2%})", "< 3% (the program's budget)", costs[-1] < 0.03)
    paced = {int(name.split("batch:")[1].split("/")[0]): entry for name, entry in runs.items()
             if name.startswith("BM_RenderPaced/batch:") and not entry.get("error_occurred")}
    if len(paced) == 2:
        buffer, batch = sorted(paced)
        per_buffer = paced[buffer]["cpu_s_per_music_s"]
        per_batch = paced[batch]["cpu_s_per_music_s"]
        table.add(f"Engine paced in batches of {batch:,} frames / paced per device buffer of {buffer:,}",
                  f"{per_batch / per_buffer:.2f} ({per_batch:.2%} vs {per_buffer:.2%})", "< 1", per_batch < per_buffer)
    if reader.get("exit_status") is not None:
        table.add("vexlor's exit after q", f"status {reader['exit_status']}", "status 0", reader["exit_status"] == 0)

    if engine is not None:
        table.section(f"The sound engine alone, warm, against Debian's libadplug by turns ({engine['rounds']} rounds)")
        for song, figures in sorted(engine["songs"].items()):
            table.add(f"Song {song}: CPU per second of music / Debian's, median of rounds",
                      f"{figures['ratio_median']:.2f} ({figures['ours']:.2%} vs {figures['debian']:.2%})", "<= 0.5",
                      figures["ratio_median"] <= 0.5)

    extra = rest.get("window_extra_cpu_fraction")
    window_keys = {name: entry for name, entry in runs.items()
                   if name.startswith("BM_WindowKeyToFrame/") and not entry.get("error_occurred")}
    if extra or window_keys:
        table.section("The VGA window under Xvfb")
    for name, share in sorted((extra or {}).items()):
        table.add(f"At rest, {name.replace('vexlor_window_', '')}: CPU over the terminal reader's, same rounds",
                  f"{share:+.2%} of a core", "<= 0.5%", share <= 0.005)
    for name, entry in sorted(window_keys.items()):
        case = name.split("/", 1)[1].split("/iterations")[0]
        limited = case == "scale:1/software:1"
        table.add(f"Key to presented frame, {case}, median (99th pct.; worst)",
                  f"{entry['median_ms']:.2f} ms ({entry['p99_ms']:.2f}; {entry['worst_ms']:.2f})",
                  "<= 2 ms" if limited else "", entry["median_ms"] <= 2.0 if limited else None)

    print(f"Machine: {machine()}")
    if markdown:
        table.print_markdown()
    else:
        table.print_plain()
    if missing:
        print(f"\nNot measured: {', '.join(missing)}")
    results = [row[3] for row in table.rows if len(row) == 4]
    print(f"\n{results.count('met')} met, {results.count('MISSED')} missed")


if __name__ == "__main__":
    main()
