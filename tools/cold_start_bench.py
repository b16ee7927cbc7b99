#!/usr/bin/env python3
"""Cold start: the game to its first presented frame beside a bare SDL window, in one run.

`zabolin --frames 1` (logo scene built, one frame drawn and presented, then quit) and
zb_bare_window (SDL alone: a window, a renderer of the same kind, one cleared frame presented)
are started as whole processes in turn, A B A B ..., after warm-up runs of each; the ratio is
taken pair by pair so that a drift in the machine's speed moves both sides alike. Prints one
JSON object with each side's median wall time and the median of the pair ratios.

    cold_start_bench.py BUILD_DIR [--runs N] [--size WxH]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time


def timed(argv):
    start = time.monotonic()
    done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.monotonic() - start
    if done.returncode != 0:
        print(f"cold_start_bench: {argv[0]} exited {done.returncode}", file=sys.stderr)
        sys.exit(1)
    return wall


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build_dir")
    ap.add_argument("--runs", type=int, default=15)
    ap.add_argument("--size", default="480x854")
    args = ap.parse_args()
    build = os.path.abspath(args.build_dir)
    with tempfile.TemporaryDirectory(prefix="zb-cold-") as data:
        game = [os.path.join(build, "zabolin"), "--frames", "1", "--size", args.size,
                "--data-dir", data]
        bare = [os.path.join(build, "bench", "zb_bare_window"), args.size]
        for _ in range(2):  # warm-up: the stored settings exist, the files are in the page cache
            timed(game)
            timed(bare)
        pairs = [(timed(game), timed(bare)) for _ in range(args.runs)]
    result = {
        "runs": args.runs,
        "size": args.size,
        "game_first_frame_ms": statistics.median(a for a, _ in pairs) * 1000,
        "bare_window_ms": statistics.median(b for _, b in pairs) * 1000,
        "ratio_median": statistics.median(a / b for a, b in pairs),
        "ratio_min": min(a / b for a, b in pairs),
        "ratio_max": max(a / b for a, b in pairs),
    }
    print(json.dumps(result, indent=2, sort_keys=True))


if __name__ == "__main__":
    main()
