#!/usr/bin/env python3
"""The score server under load in each of its set-ups, beside a baseline, in one run (./zb bench).

Four configurations get the same load, from a ranking of 100,000 players (made by zb_ranking_fill
through the real stores):
  sqlite      one zabolin-server on its SQLite file
  redis       one zabolin-server on a Redis (started here in a temporary directory, append-only
              file synced on every write, as the README says to run it)
  redis_x2    two zabolin-servers sharing that Redis, each taking half of the connections
  constant    zb_constant_score_server: the same HTTP front compiled from the same sources,
              answering every request with a constant reply of the same shape
wrk sends each the same request lines (half score updates, half ranking lists,
bench/score_load.lua) from the same number of connections in all, in rounds whose order turns
so that no configuration always runs on a warmer machine. The rate limit is off (every request
comes from 127.0.0.1). Then sqlite and constant once more each while a crowd of slow clients is
held open against them from 127.0.0.2-5 (idle connections, and trickling ones that send a
request head one byte every 100 ms and never finish it; each one the server cuts is opened
again): their p99 under the crowd. Prints one JSON object on stdout (requests per second,
latency percentiles, errors of each configuration, ratios to the constant one, and the figures
under the crowd) and the table on stderr.

    score_server_bench.py BUILD_DIR [--players N] [--rounds N] [--seconds S] [--connections N]
                          [--idle N] [--trickling N]
"""

import argparse
import json
import os
import resource
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCRIPT = os.path.join(ROOT, "bench", "score_load.lua")
LINES_PER_THREAD = 20000
SEED = 7
START_TIMEOUT_S = 10.0
CROWD_SOURCES = ["127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"]
TRICKLE_EVERY_S = 0.1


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
        end_process(self.proc)
        self.log.close()


class Redis:
    """A redis-server on a free port of 127.0.0.1 with its files in `directory`."""

    def __init__(self, directory):
        self.port = free_port()
        self.directory = directory
        # Filled without waiting for the disk; the timed runs sync on every write (sync_always).
        self.proc = subprocess.Popen(
            ["redis-server", "--port", str(self.port), "--bind", "127.0.0.1", "--dir", directory,
             "--appendonly", "yes", "--appendfsync", "no", "--save", "", "--daemonize", "no",
             "--logfile", os.path.join(directory, "redis.log")],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.url = f"redis://127.0.0.1:{self.port}"
        deadline = time.monotonic() + START_TIMEOUT_S
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                fail("redis-server did not start")
            if self.command("PING") == "+PONG":
                return
            time.sleep(0.02)
        self.stop()
        fail("redis-server did not answer")

    def command(self, *words):
        """One command in the inline protocol; the first line of the answer, or None."""
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=5) as s:
                s.sendall((" ".join(words) + "\r\n").encode())
                return s.makefile("rb").readline().decode().strip()
        except OSError:
            return None

    def sync_always(self):
        if self.command("CONFIG", "SET", "appendfsync", "always") != "+OK":
            fail("redis-server would not sync its append-only file on every write")

    def stop(self):
        end_process(self.proc)


class SlowCrowd:
    """Idle and trickling connections to one server, held (re-opened when the server cuts them)
    until stop(). Linux routes all of 127/8 here: binding the source spreads them over a few
    client addresses."""

    def __init__(self, url, idle, trickling):
        host, port = url.split("//")[1].rstrip("/").rsplit(":", 1)
        self.target = (host, int(port))
        self.head = b"GET /rankingSelect2.php?aid=36&os=1&uid=0 HTTP/1.1\r\nX-Slow: "
        self.idle = [self.open(i) for i in range(idle)]
        self.trickling = [self.open(i, self.head) for i in range(trickling)]
        self.reopened = 0
        self.running = True
        self.thread = threading.Thread(target=self.trickle, daemon=True)
        self.thread.start()

    def open(self, i, first=b""):
        s = socket.socket()
        s.bind((CROWD_SOURCES[i % len(CROWD_SOURCES)], 0))
        s.connect(self.target)
        s.setblocking(False)
        if first:
            s.send(first)
        return s

    def trickle(self):
        while self.running:
            for group, first in ((self.trickling, self.head), (self.idle, b"")):
                for i, s in enumerate(group):
                    try:
                        if first:
                            s.send(b"a")
                        elif s.recv(1, socket.MSG_PEEK) == b"":
                            raise ConnectionError
                    except BlockingIOError:
                        pass
                    except OSError:
                        s.close()
                        group[i] = self.open(i, first)
                        self.reopened += 1
            time.sleep(TRICKLE_EVERY_S)

    def stop(self):
        self.running = False
        self.thread.join()
        for s in self.idle + self.trickling:
            s.close()


def raise_file_limit(needed):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < hard:
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    if hard != resource.RLIM_INFINITY and hard < needed:
        fail(f"the hard limit on open files ({hard}) is below the {needed} the crowd needs")


def end_process(proc):
    """SIGTERM, and SIGKILL for one that has not ended ten seconds later."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wrk_argv(url, players, seconds, connections, threads, seed_offset=0, check=False):
    argv = ["wrk", f"-t{threads}", f"-c{connections}", f"-d{seconds}s", "--timeout", "5s",
            "-s", SCRIPT, url, "--", str(players), str(LINES_PER_THREAD),
            str(SEED + seed_offset)]
    if check:
        argv.append("check")
    return argv


def wrk_result(proc, seconds):
    out, err = proc.communicate(timeout=seconds + 60)
    if proc.returncode != 0:
        fail(f"wrk failed: {err.strip()}")
    for line in out.splitlines():
        if line.startswith("{"):
            return json.loads(line)
    fail("wrk printed no result")


def wrk_all(urls, players, seconds, connections, threads, check=False):
    """One wrk per server at the same time, the connections and threads shared out among them;
    their counts and histograms merged as if one wrk had measured them all."""
    n = len(urls)
    procs = [subprocess.Popen(
        wrk_argv(url, players, seconds, connections // n, max(1, threads // n),
                 seed_offset=100 * i, check=check),
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) for i, url in enumerate(urls)]
    runs = [wrk_result(p, seconds) for p in procs]
    merged = {
        "requests": sum(r["requests"] for r in runs),
        "duration_us": max(r["duration_us"] for r in runs),
        "max_us": max(r["max_us"] for r in runs),
        "histogram_us": [pair for r in runs for pair in r["histogram_us"]],
        "errors": {},
        "checked": {},
    }
    for r in runs:
        for group in ("errors", "checked"):
            for k, v in r[group].items():
                if isinstance(v, str):
                    merged[group][k] = merged[group].get(k) or v
                else:
                    merged[group][k] = merged[group].get(k, 0) + v
    return merged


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


def table(results):
    lines = [f"{'configuration':<12} {'rps':>9} {'p50 ms':>8} {'p99 ms':>8} {'max ms':>8}  errors"]
    for name, f in results.items():
        errors = sum(f["errors"].values())
        lines.append(f"{name:<12} {f['rps']:>9.0f} {f['p50_ms']:>8.2f} {f['p99_ms']:>8.2f} "
                     f"{f['max_ms']:>8.1f}  {errors}")
    return "\n".join(lines)


def parse_args():
    """The command line of this bench and of the ones built on it; wrk and redis-server there."""
    ap = argparse.ArgumentParser()
    ap.add_argument("build_dir")
    ap.add_argument("--players", type=int, default=100000)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--seconds", type=int, default=5)
    # A few more connections than a 2-core machine has cores: beyond that both sides measure
    # queueing, not serving.
    ap.add_argument("--connections", type=int, default=8)
    ap.add_argument("--idle", type=int, default=5000)
    ap.add_argument("--trickling", type=int, default=1000)
    ap.add_argument("--threads", type=int, default=2)
    args = ap.parse_args()
    for tool in ("wrk", "redis-server"):
        if not shutil.which(tool):
            fail(f"{tool} is not installed (./zb setup installs it)")
    return args


def main():
    args = parse_args()
    build = os.path.abspath(args.build_dir)
    server = os.path.join(build, "zabolin-server")
    constant = os.path.join(build, "bench", "zb_constant_score_server")
    fill = os.path.join(build, "bench", "zb_ranking_fill")
    for exe in (server, constant, fill):
        if not os.access(exe, os.X_OK):
            fail(f"{exe} is not built")

    raise_file_limit(args.idle + args.trickling + 1000)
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
        redis_dir = os.path.join(tmp, "redis")
        os.mkdir(redis_dir)
        redis = Redis(redis_dir)
        servers = []
        try:
            subprocess.run([fill, redis.url, str(args.players)], check=True, capture_output=True)
            redis.sync_always()
            # No rate limit, and room for the crowd's connections from its few addresses.
            no_limit = ["--rate-burst", "0", "--max-connections-per-address", "10000"]
            on_redis = [server, "--listen", "127.0.0.1:0", "--store", redis.url] + no_limit

            def start(argv, log):
                s = Server(argv, os.path.join(tmp, log))
                servers.append(s)
                return s.url

            urls = {
                "sqlite": [start([server, "--listen", "127.0.0.1:0", "--db", db] + no_limit,
                                 "sqlite.log")],
                "redis": [start(on_redis, "redis-1.log")],
                "constant": [start([constant], "constant.log")],
            }
            urls["redis_x2"] = [urls["redis"][0], start(on_redis, "redis-2.log")]
            names = ["sqlite", "redis", "redis_x2", "constant"]
            # Every reply the game would get is what it expects, everywhere, before timing.
            for name in names:
                c = wrk_all(urls[name], args.players, 1, args.connections, args.threads,
                            check=True)["checked"]
                if c["refused"] or not c["updates"] or not c["rankings"]:
                    fail(f"{name} gave replies the game would not take: {c}")
            runs = {name: [] for name in names}
            for i in range(args.rounds):
                turned = names[i % len(names):] + names[:i % len(names)]
                for name in turned:
                    runs[name].append(wrk_all(urls[name], args.players, args.seconds,
                                              args.connections, args.threads))
            crowded = {}
            for name in ("sqlite", "constant"):
                crowd = SlowCrowd(urls[name][0], args.idle, args.trickling)
                try:
                    crowded[name] = wrk_all(urls[name], args.players, args.seconds,
                                            args.connections, args.threads)
                    crowded[name]["reopened"] = crowd.reopened
                finally:
                    crowd.stop()
        finally:
            for s in servers:
                s.stop()
            redis.stop()

    figures = {name: summary(r) for name, r in runs.items()}
    constant_figures = figures["constant"]
    result = {
        "players": args.players,
        "connections": args.connections,
        "wrk_threads": args.threads,
        "rounds": args.rounds,
        "seconds_per_round": args.seconds,
        "configurations": figures,
        "ratios_to_constant": {
            name: {
                "rps": f["rps"] / constant_figures["rps"],
                "p99": f["p99_ms"] / constant_figures["p99_ms"] if constant_figures["p99_ms"]
                else None,
            } for name, f in figures.items() if name != "constant"
        },
        "under_slow_crowd": {
            "idle": args.idle,
            "trickling": args.trickling,
            "configurations": {name: dict(summary([r]), reopened=r["reopened"])
                               for name, r in crowded.items()},
        },
    }
    print(json.dumps(result, indent=2, sort_keys=True))
    print(table(figures), file=sys.stderr)
    print(f"under {args.idle} idle and {args.trickling} trickling connections:", file=sys.stderr)
    print(table(result["under_slow_crowd"]["configurations"]), file=sys.stderr)


if __name__ == "__main__":
    main()
