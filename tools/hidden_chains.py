#!/usr/bin/env python3
"""How many of the cats the bot chains lie out of the player's sight (centre behind the counter).

Plays seeded autoplay games headless on the fixed clock, one per seed, reads each game's report
and prints the share of chained cats whose centre was hidden while they were chained, per game
and in all. Exits 1 when the share is above --goal (default 0), so a test can run it.

  tools/hidden_chains.py --bin build/zabolin [--seeds 1-10] [--size 480x854] [--goal 0] [--jobs 4]
"""
import argparse
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile


def seed_range(text):
    first, _, last = text.partition("-")
    return list(range(int(first), int(last or first) + 1))


def play(binary, seed, size, work):
    data = os.path.join(work, "data-%d" % seed)
    report = os.path.join(work, "report-%d.json" % seed)
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"))
    env.pop("ZABOLIN_SERVER", None)
    cmd = [binary, "--headless", "--fixed-step", "--seed", str(seed), "--autoplay", "--scene", "game",
           "--size", size, "--data-dir", data, "--until", "result", "--report", report]
    subprocess.run(cmd, env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(report) as f:
        games = json.load(f).get("games", [])
    if not games:
        raise SystemExit("seed %d: the report lists no game" % seed)
    chains = games[0]["chains"]
    return sum(c["n"] for c in chains), sum(c["hidden"] for c in chains)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin", required=True, help="the zabolin binary")
    ap.add_argument("--seeds", default="1-10", type=seed_range)
    ap.add_argument("--size", default="480x854")
    ap.add_argument("--goal", default=0.0, type=float, help="the greatest share that passes")
    ap.add_argument("--jobs", default=4, type=int, help="games played at once")
    args = ap.parse_args()
    total = hidden = 0
    with tempfile.TemporaryDirectory() as work:
        with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
            results = list(pool.map(lambda s: play(os.path.abspath(args.bin), s, args.size, work), args.seeds))
        for seed, (n, h) in zip(args.seeds, results):
            total += n
            hidden += h
            print("seed %2d: %3d chained, %3d hidden" % (seed, n, h))
    share = hidden / total if total else 0.0
    print("all: %d chained, %d hidden, share %.4f" % (total, hidden, share))
    return 1 if share > args.goal else 0


if __name__ == "__main__":
    sys.exit(main())
