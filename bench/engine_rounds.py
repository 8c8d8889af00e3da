#!/usr/bin/env python3
"""The sound engine built from source against Debian's libadplug, by turns in the same run: each
round runs vexlor_engine_bench and vexlor_engine_bench_debian one after the other (which goes
first alternates), and the figure that counts is the ratio of their CPU per second of music
within the round, song by song. Prints one JSON object.

Usage: engine_rounds.py --ours PATH --debian PATH [--rounds N]
"""

import argparse
import json
import subprocess
import sys
import tempfile


def run(path):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([path, f"--benchmark_out={out.name}", "--benchmark_out_format=json"],
                       check=True, stdout=subprocess.DEVNULL, stderr=sys.stderr)
        figures = json.load(open(out.name))
    return {entry["name"].split("song:")[1].split("/")[0]: entry["cpu_s_per_music_s"]
            for entry in figures["benchmarks"] if not entry.get("error_occurred")}


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--ours", required=True)
    parser.add_argument("--debian", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    arguments = parser.parse_args()
    rounds = []
    for index in range(arguments.rounds):
        order = [("ours", arguments.ours), ("debian", arguments.debian)]
        if index % 2:
            order.reverse()
        rounds.append({name: run(path) for name, path in order})
    songs = sorted(rounds[0]["ours"])
    result = {"rounds": arguments.rounds, "songs": {}}
    for song in songs:
        ratios = [figures["ours"][song] / figures["debian"][song] for figures in rounds]
        result["songs"][song] = {
            "ours": median([figures["ours"][song] for figures in rounds]),
            "debian": median([figures["debian"][song] for figures in rounds]),
            "ratio_median": median(ratios),
            "ratio_rounds": ratios,
        }
    json.dump(result, sys.stdout, indent=2)
    print()


if __name__ == "__main__":
    main()
