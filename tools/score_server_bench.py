#!/usr/bin/env python3
"""The score server under load, beside a baseline, in one run (./zb bench runs it).

zabolin-server starts from a ranking of 10,000 players (made by zb_ranking_fill through the real
store) and zb_constant_score_server starts beside it: the same HTTP front compiled from the same
sources, answering every request with a constant reply of the same shape. wrk sends both the
same request lines (half score updates, half ranking lists, bench/score_load.lua) from the same
number of connections, in alternating rounds so that neither always runs on a warmer machine.
Prints one JSON object: requests per second and latency percentiles of each side, and the ratios.

    score_server_bench.py BUILD_DIR [--players N] [--rounds N] [--seconds S] [--connections N]
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCRIPT = os.path.join(ROOT, "bench", "score_load.lua")
LINES_PER_THREAD = 20000
SEED = 7
START_TIMEOUT_S = 10.0


def fail(why):
    print(f"score_server_bench: {why}", file=sys.stderr)
    sys.exit(1)


class Server:
    """A server process on a free port of 127.0.0.1; its log goes to a file, not the terminal."""

    def __init__(self, argv, log_path):
        self.log = open(log_path, "w")
        self.proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=self.log, text=True)
        deadline = time.monotonic() + START_TIMEOUT_S
        self.url = None
        while time.monotonic() < deadline:
            line = self.proc.stdout.readline()
            if not line:
                break
            if line.startswith("listening on "):
                self.url = line.split()[2]
                break
        if not self.url:
            self.stop()
            fail(f"{argv[0]} did not start (see {log_path})")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


def wrk(url, players, seconds, connections, threads, check=False):
    argv = ["wrk", f"-t{threads}", f"-c{connections}", f"-d{seconds}s", "--timeout", "5s",
            "-s", SCRIPT, url, "--", str(players), str(LINES_PER_THREAD), str(SEED)]
    if check:
        argv.append("check")
    out = subprocess.run(argv, capture_output=True, text=True, timeout=seconds + 60)
    if out.returncode != 0:
        fail(f"wrk failed: {out.stderr.strip()}")
    for line in out.stdout.splitlines():
        if line.startswith("{"):
            return json.loads(line)
    fail("wrk printed no result")


def percentile(histogram, q):
    """The q-quantile of a merged latency histogram of [microseconds, count] pairs."""
    total = sum(c for _, c in histogram)
    if total == 0:
        return 0.0
    rank = q * total
    seen = 0
    for value, count in sorted(histogram):
        seen += count
        if seen >= rank:
            return float(value)
    return float(max(v for v, _ in histogram))


def summary(runs):
    requests = sum(r["requests"] for r in runs)
    seconds = sum(r["duration_us"] for r in runs) / 1e6
    histogram = [pair for r in runs for pair in r["histogram_us"]]
    errors = {}
    for r in runs:
        for k, v in r["errors"].items():
            errors[k] = errors.get(k, 0) + v
    return {
        "requests": requests,
        "rps": requests / seconds if seconds else 0.0,
        "p50_ms": percentile(histogram, 0.50) / 1000,
        "p99_ms": percentile(histogram, 0.99) / 1000,
        "max_ms": max(r["max_us"] for r in runs) / 1000,
        "errors": errors,
    }


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build_dir")
    ap.add_argument("--players", type=int, default=10000)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--seconds", type=int, default=5)
    # No more connections than the server has worker threads on a 2-core machine (a kept-alive
    # connection holds its worker): beyond that both sides measure queueing, not serving.
    ap.add_argument("--connections", type=int, default=8)
    ap.add_argument("--threads", type=int, default=2)
    args = ap.parse_args()
    if not shutil.which("wrk"):
        fail("wrk is not installed (./zb setup installs it)")
    build = os.path.abspath(args.build_dir)
    server = os.path.join(build, "zabolin-server")
    constant = os.path.join(build, "bench", "zb_constant_score_server")
    fill = os.path.join(build, "bench", "zb_ranking_fill")
    for exe in (server, constant, fill):
        if not os.access(exe, os.X_OK):
            fail(f"{exe} is not built")

    with tempfile.TemporaryDirectory(prefix="zb-server-bench-") as tmp:
        # The filler waits for the disk on every write: it fills a file in memory when it can.
        scratch = "/dev/shm" if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK) else tmp
        filled = os.path.join(scratch, f"zb-ranking-{os.getpid()}.db")
        try:
            subprocess.run([fill, filled, str(args.players)], check=True, capture_output=True)
            db = os.path.join(tmp, "server.db")
            shutil.copyfile(filled, db)
        finally:
            for suffix in ("", "-wal", "-shm"):
                if os.path.exists(filled + suffix):
                    os.remove(filled + suffix)

        ours = Server([server, "--listen", "127.0.0.1:0", "--db", db, "--rate-burst", "0"],
                      os.path.join(tmp, "server.log"))
        bare = Server([constant], os.path.join(tmp, "constant.log"))
        try:
            # Every reply the game would get is what it expects, on both sides, before timing.
            for name, s in (("server", ours), ("constant", bare)):
                checked = wrk(s.url, args.players, 1, args.connections, args.threads, check=True)
                c = checked["checked"]
                if c["refused"] or not c["updates"] or not c["rankings"]:
                    fail(f"{name} gave replies the game would not take: {c}")
            runs = {"server": [], "constant": []}
            for i in range(args.rounds):
                order = (("server", ours), ("constant", bare))
                for name, s in (order if i % 2 == 0 else order[::-1]):
                    runs[name].append(wrk(s.url, args.players, args.seconds,
                                          args.connections, args.threads))
        finally:
            ours.stop()
            bare.stop()

    server_figures = summary(runs["server"])
    constant_figures = summary(runs["constant"])
    result = {
        "players": args.players,
        "connections": args.connections,
        "wrk_threads": args.threads,
        "rounds": args.rounds,
        "seconds_per_round": args.seconds,
        "server": server_figures,
        "constant": constant_figures,
        "ratios": {
            "rps_vs_constant": server_figures["rps"] / constant_figures["rps"],
            "p99_vs_constant": server_figures["p99_ms"] / constant_figures["p99_ms"]
            if constant_figures["p99_ms"] else None,
        },
    }
    print(json.dumps(result, indent=2, sort_keys=True))


if __name__ == "__main__":
    main()
