#!/usr/bin/env python3
"""Long play without growth.

The bot plays on the fixed step, headless, for a set number of frames (108,000 are thirty
minutes of play), through the tutorial, game after game, the results, the title and the ranking
list, with a score server that never answers. The report holds the engine's counters at the
start of every game (live nodes, pictures and their bytes, running actions, timers, nodes with
scheduled work, HTTP requests out, sounds loaded) and the process's resident memory when each
game was over.

It checks that every counter is back at the same level at the start of every game. The picture
and sound caches keep what a screen loaded, so those may rise only at a game that followed a
screen not seen before in the run; everything else never moves. And the resident memory after
two chosen games (the 3rd and the 15th by default) must differ by less than 5 MB.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

OFFLINE = "http://127.0.0.1:1/"  # nobody listens there: every request fails at once
CACHES = ("textures", "texture_bytes", "sounds")
FIXED = ("nodes", "actions", "timers", "scheduled_nodes", "http_pending")
MAX_RSS_GROWTH_KB = 5 * 1024


def screens_before_each_game(scenes):
    """For every game in the order played, the screens entered since the game before it."""
    out, since = [], []
    for s in scenes:
        if s == "game":
            out.append(since)
            since = []
        else:
            since.append(s)
    return out


def memory_problems(starts, rss_games):
    a, b = rss_games
    ended = [s for s in starts if "rss_after_kb" in s]
    if len(ended) < b:
        return [f"only {len(ended)} games were played to the end, {b} are needed"]
    ra, rb = starts[a - 1]["rss_after_kb"], starts[b - 1]["rss_after_kb"]
    if abs(rb - ra) >= MAX_RSS_GROWTH_KB:
        return [f"resident memory after game {a} {ra} kB, after game {b} {rb} kB"]
    return []


def check(report, rss_games, memory_bound=True):
    problems = []
    starts = report["engine"]["game_starts"]
    seen = set()
    for i, (start, screens) in enumerate(zip(starts, screens_before_each_game(report["scenes"]))):
        fresh = set(screens) - seen
        seen.update(screens)
        if i == 0:
            continue
        now, last = start["counters"], starts[i - 1]["counters"]
        for key in FIXED:
            if now[key] != starts[0]["counters"][key]:
                problems.append(f"game {i + 1}: {key} at {now[key]}, not {starts[0]['counters'][key]}")
        for key in CACHES:
            if now[key] < last[key] or (now[key] > last[key] and not fresh):
                problems.append(f"game {i + 1}: {key} went from {last[key]} to {now[key]} "
                                "with no new screen in between")
    if memory_bound:
        problems += memory_problems(starts, rss_games)
    if report["errors"]:
        problems.append(f"{report['errors']} errors logged")
    return problems


def table(report):
    starts = report["engine"]["game_starts"]
    keys = list(starts[0]["counters"]) if starts else []
    lines = ["game  frame   " + " ".join(f"{k:>13}" for k in keys) + "  rss_after_kb"]
    for i, s in enumerate(starts):
        lines.append(f"{i + 1:>4} {s['frame']:>7}   " +
                     " ".join(f"{s['counters'][k]:>13}" for k in keys) +
                     f"  {s.get('rss_after_kb', '-'):>12}")
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", required=True, help="build directory with zabolin")
    ap.add_argument("--frames", type=int, default=108000)
    ap.add_argument("--size", default="480x854")
    ap.add_argument("--seed", type=int, default=2, help="a seed whose bot visits the ranking")
    ap.add_argument("--rss-games", type=int, nargs=2, default=(3, 15), metavar=("A", "B"))
    ap.add_argument("--no-memory-bound", action="store_true",
                    help="leave the memory out (under the sanitizers freed blocks wait in quarantine)")
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix="zb-longplay-")
    report_path = os.path.join(work, "report.json")
    cmd = [os.path.join(os.path.abspath(args.build), "zabolin"), "--headless", "--fixed-step",
           "--seed", str(args.seed), "--autoplay", "--frames", str(args.frames),
           "--size", args.size, "--server", OFFLINE, "--data-dir", os.path.join(work, "data"),
           "--report", report_path]
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    try:
        run = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             text=True)
        if run.returncode != 0:
            sys.stderr.write(run.stderr[-4000:])
            print(f"FAIL: the game exited with status {run.returncode}")
            return 1
        with open(report_path) as f:
            report = json.load(f)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(table(report))
    starts = report["engine"]["game_starts"]
    a, b = args.rss_games
    rss = {f"game_{n}": starts[n - 1].get("rss_after_kb") for n in (a, b) if n <= len(starts)}
    print(json.dumps({"frames": report["frames"], "games": len(starts),
                      "ranking_visits": report["scenes"].count("ranking"),
                      "rss_after_kb": rss, "end": report["engine"]["counters"]}))
    problems = check(report, args.rss_games, not args.no_memory_bound)
    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
